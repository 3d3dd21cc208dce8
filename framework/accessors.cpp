// The base's virtual operations that only read or write a member, out of
// line: a component's vtable then refers to them and no component compiles
// them again.

#include "framework/orvbasicole.h"

int COrvBasicOle::OnCreateBlock() { return 0; }
void COrvBasicOle::ExchangeOwn(CPropExchange*) {}
const orv::kit::MemberTable* COrvBasicOle::memberTable() const { return nullptr; }
std::int32_t COrvBasicOle::ResetMemoryLeak() { return 0; }
std::int32_t COrvBasicOle::GetMemoryLeak() { return 0; }
std::int32_t COrvBasicOle::GetMethodsDisp() { return 0; }
std::int32_t COrvBasicOle::GetCompWidth() { return m_width; }
void COrvBasicOle::SetCompWidth(std::int32_t v) { m_width = v; }
std::int32_t COrvBasicOle::GetCompHeight() { return m_height; }
void COrvBasicOle::SetCompHeight(std::int32_t v) { m_height = v; }
std::int32_t COrvBasicOle::GetLeftX() { return m_left; }
void COrvBasicOle::SetLeftX(std::int32_t v) { m_left = v; }
std::int32_t COrvBasicOle::GetLeftY() { return m_top; }
void COrvBasicOle::SetLeftY(std::int32_t v) { m_top = v; }
std::int32_t COrvBasicOle::GetuniqueIdent() { return uniqueIdent; }
std::int32_t COrvBasicOle::GetSecondIdent() { return SecondIdent; }
std::string COrvBasicOle::GetCaption() { return Caption; }
std::string COrvBasicOle::GetsHelpString() { return sHelpString; }
std::string COrvBasicOle::GetConfiguration() { return Configuration; }
std::int32_t COrvBasicOle::GethasLeftOffset() { return m_leftOffset; }
void COrvBasicOle::SethasLeftOffset(std::int32_t) { SetModifiedFlag(); }
std::int32_t COrvBasicOle::GethasRightOffset() { return m_rightOffset; }
void COrvBasicOle::SethasRightOffset(std::int32_t) { SetModifiedFlag(); }
std::int32_t COrvBasicOle::GetsavedHwnd() { return 0; }
void COrvBasicOle::SetsavedHwnd(std::int32_t) { SetModifiedFlag(); }
std::int32_t COrvBasicOle::GetLabelHWND() { return 0; }
void COrvBasicOle::SetLabelHWND(std::int32_t) { SetModifiedFlag(); }
std::int32_t COrvBasicOle::GetIdentModify() { return IsModified() ? 1 : 0; }
void COrvBasicOle::SetIdentModify(std::int32_t v) { SetModifiedFlag(v != 0); }
std::int32_t COrvBasicOle::GetIsSource() { return 0; }
orv::com::VariantBool COrvBasicOle::GetIsVisibleAtRunTime() { return orv::com::toVariantBool(IsVisibleAtRunTime != 0); }
std::int32_t COrvBasicOle::Getqueue() { return queue; }
orv::com::Dispatch* COrvBasicOle::GetmeDispatch() { return m_meDispatch; }
void COrvBasicOle::SetmeDispatch(Dispatch*) { SetModifiedFlag(); }
std::uint32_t COrvBasicOle::GetWidth() { return static_cast<std::uint32_t>(m_width); }
std::uint32_t COrvBasicOle::GetHeight() { return static_cast<std::uint32_t>(m_height); }
std::uint32_t COrvBasicOle::GetLeft() { return static_cast<std::uint32_t>(m_left); }
std::uint32_t COrvBasicOle::GetTop() { return static_cast<std::uint32_t>(m_top); }
std::int32_t COrvBasicOle::GetQueOnRun() { return QueOnRun; }
void COrvBasicOle::EnableServerConnection() { m_serverConnection = true; }
int COrvBasicOle::OnChannelsRemoved(int, int) { return 0; }
int COrvBasicOle::OnChannelsAdded(int, int) { return 0; }
std::int32_t COrvBasicOle::RefreshData3(std::int32_t, std::int32_t, const std::string&, std::int64_t, std::int32_t, std::int32_t) { return 0; }
std::int32_t COrvBasicOle::RefreshData5(std::int32_t, std::int32_t, const std::string&, double, std::int32_t) { return 0; }
std::int32_t COrvBasicOle::RefreshDataArray1(std::int32_t, const orv::com::Variant&, const orv::com::Variant&) { return 0; }
