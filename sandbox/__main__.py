"""`python3 -m sandbox`: serve the demo service until interrupted."""

import sys

from sandbox.server import main

sys.exit(main())
