"""Registering a component library for the current user."""

import ctypes
import os

from . import _runtime as rt
from ._errors import ComError


def _entry_point(library_path, name):
    rt.library()  # the component then shares the platform library the binding loaded
    if library_path is None:
        path = rt.find_library(rt.COMPONENT_LIBRARY)
        target = str(path) if path is not None else rt.COMPONENT_LIBRARY
    else:
        # By its full path: the component records where it was loaded from.
        target = os.path.abspath(library_path)
    try:
        loaded = ctypes.CDLL(target)
    except OSError as error:
        raise OSError("cannot load the component %s: %s" % (target, error)) from None
    try:
        function = getattr(loaded, name)
    except AttributeError:
        raise OSError("%s exports no %s: it is no component library" % (target, name)) from None
    function.restype = rt.HRESULT
    function.argtypes = []
    return target, function


def register(library_path=None):
    """Registers the component library (its classes, ProgIDs and type library) in the current
    user's registry: the file CORVELIN_REGISTRY names, else $XDG_DATA_HOME/corvelin/registry.
    Without a path the installed libcorvelin.so is used, found as libcorvelinrt.so is.
    Returns the library's path; ComError when its DllRegisterServer fails."""
    target, function = _entry_point(library_path, "DllRegisterServer")
    hr = function()
    if hr < 0:
        raise ComError(hr, "cannot register %s" % target)
    return target


def unregister(library_path=None):
    """Removes what register wrote for the library. Returns its path; ComError on failure."""
    target, function = _entry_point(library_path, "DllUnregisterServer")
    hr = function()
    if hr < 0:
        raise ComError(hr, "cannot unregister %s" % target)
    return target
