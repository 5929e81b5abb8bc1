#pragma once

// Where a live exception was thrown: the code address just after the throw,
// or nullptr when the throw did not pass through the program's own code.
// `exceptionObject` is the thrown object, e.g. dynamic_cast<const void*>(&e).
const void* ThrowAddress(const void* exceptionObject) noexcept;
