#pragma once
// What the engine needs of the program around it: objects that scripts can
// call (late-bound, by member name), a prompt service for MsgBox and InputBox,
// and the error that every failure travels as.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/variant.h"

namespace orv::script {

// A script error: the language's error number, its description and source,
// and the 1-based line of the code text where it happened (0 when unknown).
class ScriptError : public std::runtime_error {
public:
    ScriptError(int number, std::string description, std::string source = {});
    // The error with the language's own description for the number; `detail`
    // names what failed (a variable, a member, a function).
    static ScriptError runtime(int number, std::string_view detail = {});

    // The description with the detail, as the host shows it: "Type mismatch: 'x'".
    std::string message() const;

    int number = 0;
    std::string description;  // what Err.Description gives: the language's text alone
    std::string detail;
    std::string source;
    int line = 0;
    int column = 0;
    // Not caught by On Error Resume Next (the time budget ran out).
    bool fatal = false;
};

// The language's text for a run-time or compilation error number ("" if unknown).
std::string errorText(int number);

// The error number the language reports for a failure status code (an
// HRESULT) of a component call or of Err.Raise: the language's own codes
// (0x800A....) give their low word, the common system codes their language
// number (0x8007000E: 7, 0x80070057: 5, ...), any other code stays as it is.
std::int32_t errorNumberFor(std::uint32_t status);

// Error numbers the engine raises.
namespace err {
inline constexpr int InvalidCall = 5;
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int SubscriptOutOfRange = 9;
inline constexpr int ArrayLocked = 10;
inline constexpr int DivisionByZero = 11;
inline constexpr int TypeMismatch = 13;
inline constexpr int OutOfStack = 28;
inline constexpr int NotDefined = 35;
inline constexpr int PermissionDenied = 70;
inline constexpr int ObjectNotSet = 91;
inline constexpr int ForNotInitialized = 92;
inline constexpr int InvalidNull = 94;
inline constexpr int ObjectRequired = 424;
inline constexpr int NoSuchMember = 438;
inline constexpr int WrongArgCount = 450;
inline constexpr int NotCollection = 451;
inline constexpr int KeyInUse = 457;
inline constexpr int Undefined = 500;
inline constexpr int IllegalAssignment = 501;
inline constexpr int TimeBudget = 9001;
}  // namespace err

// Error sources as the error object reports them.
inline constexpr std::string_view kRuntimeSource = "VBScript runtime error";
inline constexpr std::string_view kCompileSource = "VBScript compilation error";

// Invoke kinds, combinable as a dispatch call combines them.
enum InvokeFlags : unsigned {
    kInvokeMethod = 1,
    kInvokePropertyGet = 2,
    kInvokePropertyPut = 4,
    kInvokePropertyPutRef = 8,
};

// The member id of an object's default member (the value of the object).
inline constexpr int kDefaultMember = 0;

struct ParamInfo {
    VarType type = VarType::Variant;  // arguments are converted to this type
    bool byRef = false;               // the engine writes the argument back after the call
};

struct MemberInfo {
    int id = -1;
    // Declared parameters in order; arguments beyond the list are passed as they are.
    std::vector<ParamInfo> params;
};

// An object that scripts call by member name.
class HostObject {
public:
    virtual ~HostObject() = default;
    // The member of that name, compared without regard to case; nullopt when none.
    virtual std::optional<MemberInfo> findMember(std::string_view name) = 0;
    // Calls member `id` with positional arguments (for a property put the last
    // argument is the value). By-reference arguments may be changed in place.
    // A failure throws ScriptError.
    virtual Variant invoke(int id, unsigned flags, std::span<Variant> args) = 0;
    // The class name TypeName reports.
    virtual std::string typeName() const { return "Object"; }
    // What Is compares: two wrappers of one underlying object are the same object.
    virtual const void* identity() const { return this; }
    // For Each over the object: its items; false when it is not a collection.
    virtual bool enumerate(std::vector<Variant>& items) {
        (void)items;
        return false;
    }
};

// Makes the object of a ProgID for CreateObject; throws ScriptError when it cannot.
using ObjectFactory = std::function<Variant(std::string_view progId)>;

// Button sets and answers of MsgBox, as the vb* constants number them.
class PromptService {
public:
    virtual ~PromptService() = default;
    // Shows a message; returns the answer (vbOK = 1, vbCancel = 2, ... vbNo = 7).
    // An empty title leaves the caption to the host.
    virtual int messageBox(const std::string& prompt, int buttons, const std::string& title) = 0;
    // Asks for a text; nullopt when the user cancelled.
    virtual std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                                const std::string& defaultText) = 0;
};

}  // namespace orv::script
