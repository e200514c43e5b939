// The dict that `convert` returns, built from the result records with the
// C API.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "result/result.hpp"

namespace tidewell {

// The dict that json.loads gives of the result's JSON text
// (serialize_conversion_result), built directly: the same keys in the same
// order, left out where the text leaves them out, and the same values and
// types (str, int, bool, None, list, dict), a text's invalid UTF-8 replaced
// as the writer replaces it. A new reference, or nullptr with a Python
// exception set (MemoryError when an object cannot be made).
PyObject* conversion_result_to_dict(const ConversionResult& result);

}  // namespace tidewell
