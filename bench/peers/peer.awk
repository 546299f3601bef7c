# The one-liner a user would write: trim, keep what fits, echo it and pad
# it to a 65-byte record of VARO.TAG.
BEGIN { RS = "\r\n"; ORS = "\r\n" }
/^\032/ { exit }
{
  sub(/^ +/, ""); sub(/ +$/, "")
  if (length($0) <= 65) { print; printf "%-65s", $0 > "VARO.TAG" }
}
