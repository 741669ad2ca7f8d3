/*
 * Turns a table field into display text or a double, from a held FieldValue or straight from a
 * record's bytes. The record versions take the descriptor as a pointer, so the result of a failed
 * field lookup can be passed in unchecked.
 */
#include "tables/TableStore.h"
#include "text/Convert.h"

namespace quorvel::tables {

std::string fieldText(const FieldValue& value) {
    if (const auto* textValue = std::get_if<std::string>(&value)) {
        return *textValue;
    }
    if (const auto* integer = std::get_if<std::int32_t>(&value)) {
        return text::fromInteger(*integer);
    }
    // A value holding neither a string nor an integer gives the same empty text as an absent
    // field.
    return {};
}

std::string fieldTextIn(const char* record, const FieldDef* field) {
    if (field == nullptr) {
        return {};
    }
    return field->type == FieldType::Text ? std::string(textIn(record, *field))
                                          : text::fromInteger(integerIn(record, *field));
}

double fieldNumberIn(const char* record, const FieldDef* field) {
    if (field == nullptr) {
        return 0.0;
    }
    return field->type == FieldType::Text ? text::toNumber(textIn(record, *field)) : integerIn(record, *field);
}

double fieldNumber(const FieldValue& value) {
    if (const auto* integer = std::get_if<std::int32_t>(&value)) {
        return *integer;
    }
    if (const auto* textValue = std::get_if<std::string>(&value)) {
        return text::toNumber(*textValue);
    }
    // Neither alternative held: zero, as fieldNumberIn gives for a null field.
    return 0.0;
}

}  // namespace quorvel::tables
