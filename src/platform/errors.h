#pragma once
// Exceptions of the program. Every failure carries its text; the application's
// general error display shows it. FatalError ends the program at once (exit 0).
#include <stdexcept>
#include <string>

namespace silvar {

// A failure reported to the user by the general error display.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure of the database engine; the text is the engine's own.
class DatabaseError : public Error {
public:
    using Error::Error;
};

// A text that Windows-1251 cannot hold, or bytes that are not valid UTF-8.
class TextError : public Error {
public:
    using Error::Error;
};

// A condition after which the program shows the message and ends with exit
// code 0 without its closing steps (missing template, malformed memo).
class FatalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace silvar
