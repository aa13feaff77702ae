"""The package refuses a library of another major version at import, and says
which version it found and where."""
import os
import shutil
import subprocess
import sys

import pytest

OTHER_MAJOR = r"""
int kovane_version(int* major, int* minor, int* patch) {
    if (major) *major = 2;
    if (minor) *minor = 0;
    if (patch) *patch = 3;
    return 20003;
}
const char* kovane_version_string(void) { return "2.0.3"; }
"""


@pytest.mark.skipif(shutil.which("cc") is None, reason="needs a C compiler")
def test_a_library_of_another_major_version_is_refused_with_its_version_and_place(tmp_path):
    source = tmp_path / "other.c"
    source.write_text(OTHER_MAJOR)
    library = tmp_path / "libkovane.so.2"
    subprocess.run(["cc", "-shared", "-fPIC", "-o", str(library), str(source)], check=True)
    environment = dict(os.environ, KOVANE_LIBRARY=str(library))
    environment.pop("LD_PRELOAD", None)
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    result = subprocess.run([sys.executable, "-c", "import kovane"], cwd=here, env=environment,
                            capture_output=True, text=True)
    assert result.returncode != 0
    assert "ImportError" in result.stderr
    assert "version 2.0.3" in result.stderr and str(library) in result.stderr
    assert "needs version 1.x" in result.stderr
