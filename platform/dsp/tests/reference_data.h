#pragma once
// The reference data of the filter and wavelet tests (reference_data.inc, written
// by make_fixtures.py), in one place for every test file that reads it.

namespace dsp_reference {

#include "platform/dsp/tests/reference_data.inc"

}  // namespace dsp_reference
