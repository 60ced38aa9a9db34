#pragma once
// Raised when an age-encrypted profile file is to be read without an age
// secret key; the user's error text for it is the age-key tip.

#include <stdexcept>

class AgeSecretKeyRequiredException : public std::runtime_error {
public:
    AgeSecretKeyRequiredException() : std::runtime_error("AgeSecretKeyRequiredException") {}
};
