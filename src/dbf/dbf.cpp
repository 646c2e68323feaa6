#include "dbf/dbf.h"

// Interim bodies so that callers link while the library is written.
namespace kovrin::dbf {

namespace {
const std::string kEmpty;
const std::vector<Field> kNoFields;
const std::filesystem::path kNoPath;
bool g_hideDeleted = false;
}  // namespace

struct Table::Impl {};

std::string Date::ymd() const {
  return "        ";
}
Date Date::today() {
  return {};
}

bool Record::deleted() const {
  return false;
}
std::string_view Record::field(int) const {
  return {};
}
std::string_view Record::field(std::string_view) const {
  return {};
}
Value Record::value(int) const {
  return std::string();
}

Table::Table() : m(std::make_unique<Impl>()) {}
Table::~Table() = default;
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;
bool Table::open(const std::filesystem::path&, Share, std::string_view) {
  return false;
}
bool Table::close() {
  return true;
}
bool Table::flush() {
  return true;
}
bool Table::isOpen() const {
  return false;
}
bool Table::readOnly() const {
  return false;
}
Share Table::share() const {
  return Share::Shared;
}
const std::string& Table::alias() const {
  return kEmpty;
}
const std::filesystem::path& Table::path() const {
  return kNoPath;
}
const std::string& Table::error() const {
  return kEmpty;
}
const std::vector<Field>& Table::fields() const {
  return kNoFields;
}
int Table::fieldCount() const {
  return 0;
}
int Table::fieldPos(std::string_view) const {
  return 0;
}
std::uint32_t Table::recCount() const {
  return 0;
}
Date Table::lastUpdate() const {
  return {};
}
int Table::recordLength() const {
  return 0;
}
bool Table::goTo(std::uint32_t) {
  return false;
}
void Table::goTop() {}
void Table::goBottom() {}
void Table::skip(long) {}
bool Table::eof() const {
  return true;
}
bool Table::bof() const {
  return true;
}
std::uint32_t Table::recNo() const {
  return 0;
}
Record Table::record() const {
  return Record(this, nullptr, 0);
}
std::string Table::fieldGet(int) const {
  return {};
}
std::string Table::fieldGet(std::string_view) const {
  return {};
}
Value Table::value(int) const {
  return std::string();
}
Value Table::value(std::string_view) const {
  return std::string();
}
bool Table::fieldPut(int, std::string_view) {
  return false;
}
bool Table::fieldPut(std::string_view, std::string_view) {
  return false;
}
bool Table::putNumber(int, double) {
  return false;
}
bool Table::putDate(int, const Date&) {
  return false;
}
bool Table::putLogical(int, bool) {
  return false;
}
bool Table::putValue(int, const Value&) {
  return false;
}
bool Table::putBlank(int) {
  return false;
}
bool Table::append() {
  return false;
}
bool Table::deleted() const {
  return false;
}
bool Table::deleteRecord() {
  return false;
}
bool Table::recall() {
  return false;
}
bool Table::pack() {
  return false;
}
bool Table::createIndex(const std::filesystem::path&, std::string_view, const KeyFunction&, bool) {
  return false;
}
bool Table::createIndex(const std::filesystem::path&, std::string_view, std::string_view, bool) {
  return false;
}
void Table::clearOrder() {}
bool Table::hasOrder() const {
  return false;
}
const std::string& Table::orderTag() const {
  return kEmpty;
}
bool Table::orderDescending() const {
  return false;
}
std::uint32_t Table::keyCount() const {
  return 0;
}
std::uint32_t Table::keyNo() const {
  return 0;
}
bool Table::seek(std::string_view) {
  return false;
}
bool Table::found() const {
  return false;
}
void Table::setFilter(Condition) {}
void Table::clearFilter() {}
bool Table::hasFilter() const {
  return false;
}
std::uint32_t Table::evaluate(const Action&, const Condition&) {
  return 0;
}
std::vector<std::uint32_t> Table::visibleRecNos() const {
  return {};
}
bool Table::copyTo(const std::filesystem::path&) {
  return false;
}

bool create(const std::filesystem::path&, const std::vector<Field>&, std::string*) {
  return false;
}
std::string checkFields(const std::vector<Field>&) {
  return {};
}

namespace {
Table& dummy() {
  static Table t;
  return t;
}
}  // namespace
int select(int) {
  return 1;
}
int select(std::string_view) {
  return 0;
}
int selected() {
  return 1;
}
int freeArea() {
  return 1;
}
Table& area() {
  return dummy();
}
Table& area(int) {
  return dummy();
}
Table* byAlias(std::string_view) {
  return nullptr;
}
bool use(const std::filesystem::path&, std::string_view, Share, bool) {
  return false;
}
void closeAll() {}
void HideDeleted(bool on) {
  g_hideDeleted = on;
}
bool HideDeleted() {
  return g_hideDeleted;
}

}  // namespace kovrin::dbf
