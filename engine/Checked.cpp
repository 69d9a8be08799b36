/*
 * Throws the standard exceptions for the inline range tests, which call here only on failure.
 */
#include "Checked.h"

#include <stdexcept>

namespace Checked {

void ThrowSubscriptOutOfRange()
{
    throw std::out_of_range("Subscript out of range");
}

void ThrowOverflow()
{
    throw std::overflow_error("Overflow");
}

} // namespace Checked
