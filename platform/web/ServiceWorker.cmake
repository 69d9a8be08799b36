# Writes the site's service worker once the site is built: the SHA-256 of
# each file it keeps, which it checks every copy against before keeping it,
# and a name for the build made of them all, which the page carries too, so
# that the worker knows a page of its own build from another's.
#   cmake -DSITE=folder -DTEMPLATE=tarnwave-service-worker.js.in -P ServiceWorker.cmake
# Run again on a built site, it names the build afresh.
set(files tarnwave-page.css tarnwave-page.js tarnwave.js tarnwave.wasm tarnwave.webmanifest)
foreach(size 16 32 48 64 128 192 256 512)
  list(APPEND files icons/${size}.png)
endforeach()
# The page as built, less the name of its build: edited after a build, it
# still names the build, so is held to that, not to its bytes.
set(unnamed "<meta name=\"tarnwave-build\" content=\"\">")
file(READ "${SITE}/index.html" page)
string(REGEX REPLACE "<meta name=\"tarnwave-build\" content=\"[^\"]*\">" "${unnamed}" page "${page}")
string(FIND "${page}" "${unnamed}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "${SITE}/index.html has no ${unnamed}")
endif()
string(SHA256 digests "${page}")
set(TARNWAVE_SITE_DIGESTS "")
foreach(file ${files})
  file(SHA256 "${SITE}/${file}" digest)
  string(APPEND digests "${digest}")
  string(APPEND TARNWAVE_SITE_DIGESTS "\n  '${file}': '${digest}',")
endforeach()
string(SHA256 everything "${digests}")
string(SUBSTRING "${everything}" 0 16 TARNWAVE_SITE_VERSION)
string(REPLACE "${unnamed}" "<meta name=\"tarnwave-build\" content=\"${TARNWAVE_SITE_VERSION}\">" page "${page}")
file(WRITE "${SITE}/index.html" "${page}")
configure_file("${TEMPLATE}" "${SITE}/tarnwave-service-worker.js" @ONLY)
