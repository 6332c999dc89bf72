// The standard streams of the example hosts, kept as the Unix tools keep them: descriptors 0, 1 and 2 are open before
// anything else is (so that no file a host opens takes the number of a closed one, and a message never lands in an
// output), and a result written to the standard output is checked when the host ends (a full disk or a closed
// standard output is a failure, not a silent success).
#pragma once

#include <string>

namespace example {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, in the access mode opposite to its use (0 for
// writing, 1 and 2 for reading), so that it is taken and every use of it still fails as on a closed descriptor.
// Call it first. False when one could not be opened.
bool openStandardStreams();

// Whether the standard output was closed when openStandardStreams ran.
bool standardOutputWasClosed();

// Flushes and closes the standard output. False with "cannot write the standard output (<the system's reason>)" when
// a write to it failed, now or earlier.
bool closeStandardOutput(std::string& error);

}  // namespace example
