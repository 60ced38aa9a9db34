#pragma once
// One editable label and value with the check of an entered text, as the
// list editor's entry dialog holds it (no JSON form).

#include "models/record.h"

#include <optional>
#include <string>

struct Field {
    // Caption of the value: the hint of the text field and its name in messages.
    std::string label;
    // The initial text; empty when a new entry is being added.
    std::string value;
    // Gives an error text for an entry it refuses (the text or nothing), nothing
    // for one it accepts; unset accepts every entry.
    records::RecordFunction<std::optional<std::string>(const std::optional<std::string> &)> validator;

    VELNOR_RECORD(Field, VELNOR_FIELD(label), VELNOR_FIELD(value), VELNOR_FIELD(validator));
};
