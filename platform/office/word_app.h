#pragma once
// The "Word.Application" stand-in: the members the report's Word scripts
// call, over an RtfDocument. Documents.Open reads RTF (a ".doc" that holds
// RTF is read as RTF; a real ".doc" is converted by LibreOffice when it is
// installed); SaveAs writes RTF for format 6 and a Word document for format 0
// (by LibreOffice; without it, RTF under the ".doc" name); Selection.Paste
// puts the clipboard's text; Visible opens the document through the
// desktop's "open". While a document is open the stand-in keeps a lock on its
// file, as Word does, so IsFileUnlocked says false until Close or Quit.

#include <memory>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/office/converter.h"

namespace orv::office {

inline constexpr const char* kWordProgId = "Word.Application";
// The stand-in's own class id.
inline constexpr com::Guid kWordClsid{0x6B0F7A51, 0x2C3E, 0x4D8A, {0x9E, 0x41, 0x5A, 0x37, 0xC2, 0x18, 0xD0, 0x64}};

struct WordState;

class WordApplication final : public com::Dispatch {
public:
    WordApplication();
    explicit WordApplication(DocConverter converter);
    ~WordApplication() override;

    com::HRESULT invoke(com::DispId id, std::uint16_t kind, std::span<const com::Variant> args,
                        com::Variant* result = nullptr, unsigned* argError = nullptr) override;
    const com::DispatchTable* dispatchTable() const override;

    // Why the last member failed ("" after a success).
    const std::string& lastError() const;

private:
    std::shared_ptr<WordState> state_;
};

}  // namespace orv::office
