# Reads the package list (scripts/packages.txt): package_list GROUP... prints the
# packages of the named groups, one per line, in the list's order.
package_list() {
  local wanted=" $* " group="" line
  while IFS= read -r line; do
    line=${line%%#*}
    line=${line//[[:space:]]/}
    [[ -n $line ]] || continue
    if [[ $line =~ ^\[(.+)\]$ ]]; then
      group=${BASH_REMATCH[1]}
    elif [[ $wanted == *" $group "* ]]; then
      printf '%s\n' "$line"
    fi
  done <"$(dirname "${BASH_SOURCE[0]}")/../packages.txt"
}
