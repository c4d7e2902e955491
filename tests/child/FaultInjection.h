#pragma once

namespace bw::test
{
// Makes the next call of one of the system calls that opening the bus makes fail, so the
// fallback paths of a real opening can be driven from outside. The calls are interposed in
// bw_test_child only; the product library is linked unchanged.
enum class Fault
{
    none,
    ftruncateFails,       // -1 with EPERM
    ftruncateDoesNothing, // returns 0 but leaves the size alone
    fstatFails,           // -1 with EIO
    mmapFails             // MAP_FAILED with ENOMEM, only for shared mappings of the bus size
};

void armFault (Fault fault);
bool faultFromName (const char* name, Fault& fault);
} // namespace bw::test
