#pragma once
// The storage a component sends its arrays from, lent by the host: a buffer of
// 500000 floats (event AllocSharedFloatBuffer) or an array of 500000 strings
// (event AllocSharedStringArray), asked for once when the window is made. The
// host owns and frees it; a peer reads it in place during its RefreshData2
// call. A host that lends none leaves the component with storage of its own,
// so the component never has to ask whether it has somewhere to write.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class COrvBasicOle;

// The host's shared buffer of 500000 floats; one of the component's own when
// the host gives none.
class SharedFloats {
public:
    // Asks the host for the buffer (a zeroed one either way).
    void Acquire(COrvBasicOle& component);
    float* Data() { return host_ ? host_ : own_.data(); }
    const float* Data() const { return host_ ? host_ : own_.data(); }
    // Whether the host lent it (false: the component's own).
    bool Lent() const { return host_ != nullptr; }
    // The number the host gave the buffer (0 when it gave none).
    std::int32_t Number() const { return number_; }

private:
    float* host_ = nullptr;
    std::int32_t number_ = 0;
    std::vector<float> own_;
};

// The host's shared array of strings (the host answers with the address of
// 500000 std::string it owns); an array of the component's own when the host
// gives none. The strings live as long as the component.
class SharedStrings {
public:
    // Asks the host for the array and empties it.
    void Acquire(COrvBasicOle& component);
    // Makes the strings (at most the transport's limit) the array's content,
    // every later string empty; returns the address to send.
    std::string* Assign(std::vector<std::string> strings);
    // The array's storage with at least n strings (n at most the transport's
    // limit) that may be written; Clear empties them again.
    std::string* Slots(std::size_t n);
    // Empties every string that may hold text.
    void Clear();

private:
    std::string* host_ = nullptr;
    std::size_t used_ = 0;  // strings that may hold text
    std::vector<std::string> own_;
};
