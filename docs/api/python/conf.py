# The Python reference of the kovane package, built by scripts/docs with
# sphinx-build -W into build/docs/python.
import enum
import os
import sys

sys.path.insert(0, os.path.abspath(os.path.join(os.path.dirname(__file__), os.pardir, os.pardir, os.pardir, "python")))

project = "kovane"
extensions = ["sphinx.ext.autodoc"]
autodoc_member_order = "bysource"
html_show_sourcelink = False


def _no_enum_signature(app, what, name, obj, options, signature, return_annotation):
    # An enum's signature is Enum's own functional API, not how a kind is had.
    if what == "class" and isinstance(obj, type) and issubclass(obj, enum.Enum):
        return "", return_annotation
    return None


def _no_type_docstring(app, what, name, obj, options, lines):
    # A constant has no docstring of its own: autodoc would show its type's.
    if what == "data" and obj.__doc__ == type(obj).__doc__:
        lines.clear()


def setup(app):
    app.connect("autodoc-process-signature", _no_enum_signature)
    app.connect("autodoc-process-docstring", _no_type_docstring)
