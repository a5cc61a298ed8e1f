#pragma once
// The framework's three exceptions. Game code raises them where it needs an
// object and has none; the application reports any that escapes a handler.
#include <stdexcept>
#include <string>

namespace plat {

class FrameworkException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NilObjectException : public FrameworkException {
public:
    explicit NilObjectException(const std::string& what = "nil object")
        : FrameworkException(what) {}
};

class IllegalCastException : public FrameworkException {
public:
    explicit IllegalCastException(const std::string& what = "illegal cast")
        : FrameworkException(what) {}
};

class FunctionNotFoundException : public FrameworkException {
public:
    FunctionNotFoundException(const std::string& function, const std::string& library)
        : FrameworkException("function not found: " + function + " in " + library),
          function_(function), library_(library) {}
    const std::string& function() const { return function_; }
    const std::string& library() const { return library_; }

private:
    std::string function_;
    std::string library_;
};

// Raises NilObjectException when p is null; returns *p otherwise.
template <class T>
T& need(T* p, const char* what = "nil object")
{
    if (!p) throw NilObjectException(what);
    return *p;
}

} // namespace plat
