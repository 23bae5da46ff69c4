#pragma once
// The program's main block.
namespace orvo {

// Runs the program and returns its exit code; a start-up that must end the
// program returns non-zero after its message.
int executaPrograma(int argc, char** argv);

} // namespace orvo
