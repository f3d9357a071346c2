// How many threads the host lets this process run at once.
#pragma once

namespace Console {

// The processors this process may run on.
unsigned UsableProcessors();

// Whether this process may use the processor's AVX2 instructions (the
// processor has them and the host saves their registers). Read from what
// the C library found when the program started, with no CPUID instruction
// of its own: in a virtual machine each one traps to the hypervisor, and
// the compiler's own check ran a dozen at every start.
bool ProcessorHasAvx2();

}  // namespace Console
