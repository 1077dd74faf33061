#pragma once

#include "common/core/RuduError.h"

namespace rudu::storage {

// A database operation failed; the message is the engine's own text.
class DbError : public rudu::Error
{
public:
    using rudu::Error::Error;
};

// Thrown by DataSet::Abort() inside an event handler to cancel the running
// data-set operation silently: the operation returns false and changes nothing.
struct AbortSignal
{
};

} // namespace rudu::storage
