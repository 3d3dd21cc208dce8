#pragma once
// Compiling a project into a program: a copy of the designer's program file
// that carries the project file byte for byte behind it (payload.h). Started,
// the copy runs the project without the designer.
//
// The program is built under a fresh name beside its target and renamed into
// place only once it is complete, so a failed read of the project or a failed
// copy never leaves a program with an empty or partial project; the failure
// is reported.

#include <functional>
#include <string>

#include "host/model/services.h"

namespace orv::compile {

// Texts of the compiling.
inline constexpr const char* kNoResource = "Нет ресурса у файла";
inline constexpr const char* kResourceLoadFailed = "Не могу загрузить ресурс";
inline constexpr const char* kReadProblem = "Проблемы с чтением файла";
inline constexpr const char* kUpdateBeginFailed = "Невозможно начать обновление ресурса";
inline constexpr const char* kUpdateFailed = "Невозможно обновить русурс";
inline constexpr const char* kSaveFailed = "Ошибка сохранения ресурса";
inline constexpr const char* kBuildFailed = "Ошибка создания исполняемого модуля. Попробуйте ещё раз.";
inline constexpr const char* kBuiltQuestion = "Подготовлен исполняемый модуль программы: ";
inline constexpr const char* kBuiltQuestionTail = ", Запустить программу?";
inline constexpr const char* kQuestionCaption = "Внимание";

// The program's file name for a project file name: every ".cvp" (in any
// case) becomes ".exe", and ".exe" is appended when the name then holds none.
std::string CompiledProgramName(const std::string& projectFileName);
// The program path for a project path: the project's folder (either
// separator) followed by CompiledProgramName of its file name.
std::string CompiledProgramPath(const std::string& projectPath);

// Builds target from the program image of source (its payload, if any, left
// out) and the bytes of projectPath. The target's path on success; empty
// after a prompt that says why. An existing target (read-only or not) is
// replaced only by a complete program.
std::string ReplaceProjectResource(const std::string& source, const std::string& target,
                                   const std::string& projectPath, PromptService& prompts);

// What the compile branch of the run command needs.
struct CompileRequest {
    // The saved project file.
    std::string projectPath;
    // The designer's program file the copy is made of.
    std::string sourceProgram;
    PromptService* prompts = nullptr;
    // The Yes/No question (caption "Внимание"): true for Yes.
    std::function<bool(const std::string& text, const std::string& caption)> ask;
    // Starts the program (working folder: the project's folder); false when it could not.
    std::function<bool(const std::string& program, const std::string& folder)> launch;
};

enum class CompileOutcome {
    NotBuilt,  // no saved project file: nothing was built
    Failed,    // building failed and was reported
    Declined,  // built; the user did not want it started
    Started,   // built and started
};

// The compile branch: builds the program beside the project and offers to start it.
CompileOutcome BuildCompiledProgram(const CompileRequest& request);

}  // namespace orv::compile
