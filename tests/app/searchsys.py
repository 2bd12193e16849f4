"""Independent checks for the UI systems' tests.

  json FILE   parses FILE (UTF-8 JSON) with Python's json and prints it again, keys sorted
  key TEXT    the history answer key of TEXT (UTF-8 argument): the MD5 of its GBK bytes as 32
              lowercase digits, printed as the 16 units the engine keeps (two digits a unit, the
              first in the low byte), space-separated decimal numbers
"""
import hashlib
import json
import sys


def main():
    cmd = sys.argv[1]
    if cmd == "json":
        with open(sys.argv[2], encoding="utf-8") as f:
            print(json.dumps(json.load(f), sort_keys=True, ensure_ascii=False))
    elif cmd == "key":
        digits = hashlib.md5(sys.argv[2].encode("gbk")).hexdigest()
        units = [ord(digits[i]) | (ord(digits[i + 1]) << 8) for i in range(0, 32, 2)]
        print(" ".join(str(u) for u in units))
    else:
        sys.exit(2)


main()
