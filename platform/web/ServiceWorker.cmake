# Writes the site's service worker once the site is built: its cache named
# for a digest of every file it keeps, so each build has a cache of its own.
#   cmake -DSITE=folder -DTEMPLATE=tarnwave-service-worker.js.in -P ServiceWorker.cmake
set(files index.html tarnwave-page.css tarnwave-page.js tarnwave.js tarnwave.wasm tarnwave.webmanifest)
foreach(size 16 32 48 64 128 192 256 512)
  list(APPEND files icons/${size}.png)
endforeach()
set(digests "")
set(quoted "")
foreach(file ${files})
  file(SHA256 "${SITE}/${file}" digest)
  string(APPEND digests "${digest}")
  list(APPEND quoted "'${file}'")
endforeach()
string(SHA256 everything "${digests}")
string(SUBSTRING "${everything}" 0 16 TARNWAVE_SITE_VERSION)
list(JOIN quoted ", " TARNWAVE_SITE_FILES)
set(TARNWAVE_SITE_FILES "'./', ${TARNWAVE_SITE_FILES}")
configure_file("${TEMPLATE}" "${SITE}/tarnwave-service-worker.js" @ONLY)
