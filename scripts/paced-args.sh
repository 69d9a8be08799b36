# Sourced by run.sh: prints the program's arguments, one a line, with
# "--fps display" first unless a pace (--fps, --delay, as the program reads
# them: one dash or two, a value after "=" or not, a name cut short) is
# among them already.
paced_args() {
  local arg word paced=0
  for arg in "$@"; do
    [[ $arg == -* ]] || continue
    word=${arg#-}
    word=${word#-}
    word=${word%%=*}
    if [[ -n $word && ( "delay" == "$word"* || ( ${#word} -ge 2 && "fps" == "$word"* ) ) ]]; then paced=1; fi
  done
  if ((paced == 0)); then printf '%s\n' --fps display; fi
  if (($# > 0)); then printf '%s\n' "$@"; fi
}
