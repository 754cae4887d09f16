# SPDX-License-Identifier: MIT
"""The former name of quorvel.cluster: ``python3 -m quorvel.survey`` still runs it.

Imported as a module (``import quorvel.survey``), Python would put this module where the
function quorvel.survey was; the module is made callable as that function, so that
``quorvel.survey(...)`` keeps working after such an import.
"""

import sys as _sys
import types as _types

if __name__ == "__main__":
    from quorvel.cluster import main

    _sys.exit(main(prog="python3 -m quorvel.survey"))
else:
    from . import survey as _function

    class _CallableModule(_types.ModuleType):
        def __call__(self, *args, **kwargs):
            return _function(*args, **kwargs)

    _sys.modules[__name__].__class__ = _CallableModule
    __doc__ = _function.__doc__
