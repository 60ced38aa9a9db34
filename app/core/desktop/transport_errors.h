#pragma once
// Errors of the core pipe and its native binding.

#include <QString>

#include <stdexcept>
#include <string>

// An operation that the current state does not allow ("IPC transport is closed").
class StateError : public std::logic_error {
public:
    explicit StateError(const std::string &message) : std::logic_error(message) {}
    explicit StateError(const char *message) : std::logic_error(message) {}
    explicit StateError(const QString &message) : std::logic_error(message.toStdString()) {}
};

// A wait whose time limit passed first.
class TimeoutError : public std::runtime_error {
public:
    explicit TimeoutError(const std::string &message) : std::runtime_error(message) {}
};

// An error text reported by the native library.
class NativeError : public std::runtime_error {
public:
    explicit NativeError(const std::string &message) : std::runtime_error(message) {}
};

// A send that named a pipe client which is no longer the connected one: the
// client it was meant for has gone (perhaps with another in its place).
class IpcClientGone : public NativeError {
public:
    explicit IpcClientGone(const std::string &message) : NativeError(message) {}
};

// A send turned away because too much waits to be written to a client that
// does not read.
class IpcSendQueueFull : public std::runtime_error {
public:
    explicit IpcSendQueueFull(const std::string &message) : std::runtime_error(message) {}
};
