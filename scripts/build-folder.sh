# Sourced by build.sh: a build folder that CMake configured for another
# tree, or in another place (the tree copied or moved since), CMake refuses
# to use; its cache is let go here, with a line saying so, and CMake then
# configures it afresh. What else the folder holds (built third-party
# sources, Wine's prefix) stays.
forget_elsewhere_configuration() { # FOLDER SOURCE_TREE
  local folder=$1 tree=$2 cache="$1/CMakeCache.txt" home made_in
  [[ -f $cache ]] || return 0
  home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
  made_in=$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$cache")
  if [[ $(realpath -m "$home") == $(realpath -m "$tree") && $(realpath -m "$made_in") == $(realpath -m "$folder") ]]; then
    return 0
  fi
  echo "build.sh: $folder was configured for $home, in $made_in; configuring it again here" >&2
  rm -rf "$cache" "$folder/CMakeFiles"
}
