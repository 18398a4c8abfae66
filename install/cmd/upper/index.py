"""A sample Python plug-in: prints its arguments in capitals."""
import sys

if len(sys.argv) < 2:
    print("usage: upper TEXT...", file=sys.stderr)
    sys.exit(1)
print(" ".join(sys.argv[1:]).upper())
