"""Corvelin for Python: the Message, SMTP and POP3 objects driven by name.

    import corvelin

    with corvelin.Dispatch("Corvelin.Message") as msg:
        msg.Subject = "Hello"
        print(msg.GetRaw())

`Dispatch(progid)` creates a registered object; its members are properties and methods with
the names, help strings and types of every interface of its type library that it answers (the
primary one and further ones such as ISMTPTransport; see dir() and help()). Failures raise
`ComError` with the object's description and source. Strings cross as any Unicode text (the
binding sets each calling thread's code page to UTF-8), dates as naive local datetimes, objects
as wrapped objects, nothing as None. `register()` makes the installed component known to the
current user. The platform library libcorvelinrt.so is found through CORVELIN_LIBRARY_PATH,
next to this package, or in the lib folder of the prefix it is installed under.
"""

from ._dispatch import CorvelinObject, Dispatch, constants, release
from ._errors import *  # noqa: F401,F403 (the result codes)
from ._errors import ComError
from ._registration import register, unregister

__all__ = [
    "ComError",
    "CorvelinObject",
    "Dispatch",
    "constants",
    "register",
    "release",
    "unregister",
]
__version__ = "3.2.0"
