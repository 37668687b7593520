# No qorv.quit(): the headless run ends by itself once the script has stopped, and an
# exception that escapes it reaches the log with its traceback.
import sys

with open(sys.argv[1], "w") as out:
    out.write('{"failures": []}')
raise ValueError("the script ends with an error")
