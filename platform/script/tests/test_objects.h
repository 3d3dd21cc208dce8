#pragma once
// Host objects and a prompt service for the script engine's tests.

#include <functional>
#include <memory>
#include <unordered_map>
#include <optional>
#include <string>
#include <vector>

#include "platform/script/host_object.h"

namespace orv::script::testing {

// An object whose members are lambdas. Member ids start at 1; a member named
// "" is the default member.
class TestObject : public HostObject {
public:
    using Fn = std::function<Variant(unsigned flags, std::span<Variant> args)>;

    explicit TestObject(std::string type = "TestObject") : type_(std::move(type)) {}

    TestObject& add(std::string name, Fn fn, std::vector<ParamInfo> params = {}) {
        members_.push_back({std::move(name), std::move(params), std::move(fn)});
        return *this;
    }
    // A property backed by a value: get returns it, put stores the last argument.
    TestObject& property(std::string name, Variant initial = {}, std::vector<ParamInfo> params = {}) {
        auto value = std::make_shared<Variant>(std::move(initial));
        values_[asciiLower(name)] = value;
        return add(
            std::move(name),
            [value](unsigned flags, std::span<Variant> args) -> Variant {
                if (flags & (kInvokePropertyPut | kInvokePropertyPutRef)) {
                    *value = args.back();
                    return {};
                }
                return *value;
            },
            std::move(params));
    }
    Variant value(const std::string& name) const { return *values_.at(asciiLower(name)); }

    std::optional<MemberInfo> findMember(std::string_view name) override {
        ++lookups;
        const std::string n = asciiLower(name);
        for (std::size_t i = 0; i < members_.size(); ++i)
            if (asciiLower(members_[i].name) == n) return MemberInfo{static_cast<int>(i) + 1, members_[i].params};
        return std::nullopt;
    }

    Variant invoke(int id, unsigned flags, std::span<Variant> args) override {
        if (id < 1 || static_cast<std::size_t>(id) > members_.size()) throw ScriptError::runtime(err::NoSuchMember);
        lastFlags = flags;
        return members_[static_cast<std::size_t>(id) - 1].fn(flags, args);
    }

    std::string typeName() const override { return type_; }

    int lookups = 0;
    unsigned lastFlags = 0;

private:
    struct Member {
        std::string name;
        std::vector<ParamInfo> params;
        Fn fn;
    };
    std::string type_;
    std::vector<Member> members_;
    std::unordered_map<std::string, std::shared_ptr<Variant>> values_;
};

// Answers prompts from a script of answers and records what was asked.
class ScriptedPrompt : public PromptService {
public:
    struct Asked {
        std::string kind, prompt, title, defaultText;
        int buttons = 0;
    };
    std::vector<Asked> asked;
    std::vector<int> boxAnswers;
    std::vector<std::optional<std::string>> inputAnswers;

    int messageBox(const std::string& prompt, int buttons, const std::string& title) override {
        asked.push_back({"MsgBox", prompt, title, {}, buttons});
        if (boxAnswers.empty()) return 1;
        const int a = boxAnswers.front();
        boxAnswers.erase(boxAnswers.begin());
        return a;
    }
    std::optional<std::string> inputBox(const std::string& prompt, const std::string& title, const std::string& def) override {
        asked.push_back({"InputBox", prompt, title, def, 0});
        if (inputAnswers.empty()) return def;
        auto a = inputAnswers.front();
        inputAnswers.erase(inputAnswers.begin());
        return a;
    }
};

}  // namespace orv::script::testing
