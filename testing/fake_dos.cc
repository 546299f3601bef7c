/*
 * Plays DOS in memory: files, directories and handles live in tables, and every DOS call leaves a
 * record in calls for the test to inspect. A call that can be made to fail first asks fault_for,
 * then checks its handle or name, and ends in fail, refuse or finish, which record it with its
 * result. Names are resolved by look_up to a device, a path or an error. Files are held by shared
 * pointers, so links and open handles see the same bytes. fail and refuse set the extended error;
 * a success leaves the last one standing.
 */
#include "testing/fake_dos.h"

#include <algorithm>
#include <stdexcept>

#include "dos/dos_name_rules.h"

namespace dirarad::testing {

namespace {

// Handles 0 to 4 are the standard ones set up by the constructor. new_handle starts here, close
// keeps what lies below, and open_file_handles leaves it out.
constexpr std::uint16_t kFirstFileHandle = 5;
// Gives a name the form used as a key in files_ and directories_: cut at the first NUL, put
// through dos_upper_cased, and with each separator turned into a backslash. A name must pass
// through here before it is compared with a key.
std::string canonical(std::string_view name) {
  if (const auto nul = name.find('\0'); nul != std::string_view::npos) name = name.substr(0, nul);
  std::string path = dos_upper_cased(name);
  for (char& c : path) {
    if (is_dos_separator(static_cast<unsigned char>(c))) c = '\\';
  }
  return path;
}

// A part ending with "." names the part without it.
std::string without_final_dot(std::string part) {
  // Just one dot goes: "A." becomes "A" but "A.." becomes "A.", while "." and ".." stay whole.
  if (!part.empty() && part != "." && part != ".." && part.back() == '.') part.pop_back();
  return part;
}

// Empty parts are kept, so a path that ends in a separator yields an empty last part, which
// look_up refuses.
std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : path) {
    if (c == '\\') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // Added even when empty, so the result has at least one part and look_up may call back() on it.
  parts.push_back(part);
  return parts;
}

// The kinds of call that can be given a fault. They alone advance the count that fail_call's n
// refers to, so a kind added here shifts the numbers of the calls after it.
bool failable(DosCallKind kind) {
  switch (kind) {
    case DosCallKind::kCurrentDirectory:
    case DosCallKind::kOpen:
    case DosCallKind::kCreate:
    case DosCallKind::kClose:
    case DosCallKind::kRead:
    case DosCallKind::kWrite:
    case DosCallKind::kSeek:
    case DosCallKind::kDeviceInformation:
    case DosCallKind::kSetDeviceInformation:
    case DosCallKind::kHandleIsRemote:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string_view to_string(DosCallKind kind) {
  // No default: a new kind of call without its name does not build.
  switch (kind) {
    case DosCallKind::kVersion:
      return "version";
    case DosCallKind::kCommandTail:
      return "command tail";
    case DosCallKind::kEnvironment:
      return "environment";
    case DosCallKind::kBreakChecking:
      return "break checking";
    case DosCallKind::kSetBreakChecking:
      return "set break checking";
    case DosCallKind::kInstallHandler:
      return "install handler";
    case DosCallKind::kRestoreHandler:
      return "restore handler";
    case DosCallKind::kCurrentDrive:
      return "current drive";
    case DosCallKind::kCurrentDirectory:
      return "current directory";
    case DosCallKind::kOpen:
      return "open";
    case DosCallKind::kCreate:
      return "create";
    case DosCallKind::kClose:
      return "close";
    case DosCallKind::kRead:
      return "read";
    case DosCallKind::kWrite:
      return "write";
    case DosCallKind::kSeek:
      return "seek";
    case DosCallKind::kDeviceInformation:
      return "device information";
    case DosCallKind::kSetDeviceInformation:
      return "set device information";
    case DosCallKind::kHandleIsRemote:
      return "handle is remote";
    case DosCallKind::kExtendedError:
      return "extended error";
    case DosCallKind::kDiskReset:
      return "disk reset";
    case DosCallKind::kSameFile:
      return "same file";
    case DosCallKind::kPrinterPort:
      return "printer port";
    case DosCallKind::kDirectConsoleOutput:
      return "direct console output";
    case DosCallKind::kWaitKey:
      return "wait key";
    case DosCallKind::kExit:
      return "exit";
    case DosCallKind::kTerminateDos1:
      return "terminate";
    case DosCallKind::kInstallLateHandler:
      return "install late handler";
    case DosCallKind::kRestoreLateHandler:
      return "restore late handler";
    case DosCallKind::kFlush:
      return "flush";
  }
  // Reached only by a value that is none of the enumerators.
  return "unknown call";
}

// GoogleTest finds this by argument-dependent lookup and prints the call's name in a failed
// expectation.
void PrintTo(DosCallKind kind, std::ostream* out) { *out << to_string(kind); }

FakeDos::FakeDos() {
  handles_[0] = Handle{nullptr, Device::kStandardInput, "", access::kRead, 0, 0};
  handles_[1] = Handle{nullptr, Device::kStandardOutput, "", access::kWrite, 0, 0};
  // Handle 2 shares the device of handle 1; write tells them apart by number and keeps the text of
  // handle 2 out of output.
  handles_[2] = Handle{nullptr, Device::kStandardOutput, "", access::kWrite, 0, 0};
  handles_[3] = Handle{nullptr, Device::kSilent, "AUX", access::kReadWrite, 0, 0x80};
  handles_[4] = Handle{nullptr, Device::kSilent, "PRN", access::kWrite, 0, 0x80};
  directories_.insert("C:");
}

// Enters each directory on the way as well, because look_up checks a path level by level: C:\A\B
// enters C:, C:\A and C:\A\B.
void FakeDos::add_directory(const std::string& path) {
  const std::string dir = canonical(path);
  std::string prefix;
  for (const std::string& part : split(dir)) {
    if (part.empty()) continue;
    prefix = prefix.empty() ? part : prefix + "\\" + part;
    directories_.insert(prefix);
    // True for the leading "C:" alone, which makes the drive known to look_up and
    // current_directory.
    if (prefix.size() == 2 && prefix[1] == ':') drives.insert(prefix[0]);
  }
}

// Makes the file's directories too. The pointer handed back is the file itself, so a test that
// holds it sees later writes and can change the data under an open handle.
std::shared_ptr<FakeFile> FakeDos::add_file(const std::string& path, std::string data,
                                            bool read_only) {
  const std::string name = canonical(path);
  if (const auto slash = name.rfind('\\'); slash != std::string::npos) {
    add_directory(name.substr(0, slash));
  }
  auto file = std::make_shared<FakeFile>(FakeFile{std::move(data), read_only});
  // A name already there is pointed at the new file, while handles open on the old one keep it.
  files_[name] = file;
  return file;
}

// Gives one file a second name: bytes written through either are read through both, and same_file
// takes them for one. Unlike add_file this enters no directories, so the link's own must be added
// for look_up to reach it.
void FakeDos::add_link(const std::string& path, const std::string& target) {
  auto existing = file(target);
  if (!existing) throw std::logic_error("add_link: no file " + target);
  files_[canonical(path)] = existing;
}

// Looks in the table alone, without look_up's checks of drive, directory and device; nothing is
// recorded in calls.
std::shared_ptr<FakeFile> FakeDos::file(const std::string& path) const {
  const auto it = files_.find(canonical(path));
  return it == files_.end() ? nullptr : it->second;
}

bool FakeDos::exists(const std::string& path) const { return file(path) != nullptr; }

// n counts failable calls from 1, and 0 schedules nothing. With n at 3, two calls go through and
// the third meets the fault; when persistent, so does each one after it. The count is not
// restarted here, so calls already made are part of n.
void FakeDos::fail_call(std::size_t n, Fault fault, bool persistent) {
  fail_from_ = n;
  fail_persistent_ = persistent;
  scheduled_ = fault;
}

// Counts what open and create have handed out and close has not taken back, opened devices
// included.
std::size_t FakeDos::open_file_handles() const {
  return static_cast<std::size_t>(std::count_if(
      handles_.begin(), handles_.end(), [](const auto& h) { return h.first >= kFirstFileHandle; }));
}

// Failed and refused calls count as well, since they are recorded like the others.
std::size_t FakeDos::count(DosCallKind kind) const {
  return static_cast<std::size_t>(std::count_if(
      calls.begin(), calls.end(), [kind](const DosCall& c) { return c.kind == kind; }));
}

FakeDos::Lookup FakeDos::look_up(std::string_view name) const {
  Lookup lookup;
  const std::string path = canonical(name);
  std::vector<std::string> parts = split(path);
  const std::string last = parts.back();
  // The device test comes first and looks at the last part alone, so a device name is found even
  // behind a directory that does not exist.
  if (const std::string_view device = reserved_device_name(last); !device.empty()) {
    lookup.device_name = device;
    return lookup;
  }
  // A name needs its drive and root: "FILE.TXT" and "C:FILE.TXT" both end here, as current
  // directories play no part. The length is tested first so that the indexing stays within the
  // string.
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\' || drives.count(path[0]) == 0) {
    lookup.error = dos_error::kPathNotFound;
    return lookup;
  }
  std::string resolved = parts[0];
  // Starts after the drive and stops before the last part. For C:\A.\B\F.TXT it checks C:\A and
  // then C:\A\B.
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
    const std::string part = without_final_dot(parts[i]);
    if (part.empty() || has_dos_wildcard(part)) {
      lookup.error = dos_error::kPathNotFound;
      return lookup;
    }
    resolved += "\\" + part;
    if (directories_.count(resolved) == 0) {
      lookup.error = dos_error::kPathNotFound;
      return lookup;
    }
  }
  const std::string file_part = without_final_dot(last);
  if (file_part.empty()) {
    lookup.error = dos_error::kPathNotFound;
    return lookup;
  }
  // A wildcard in the last part is "file not found", whereas one in a directory part is "path not
  // found".
  if (has_dos_wildcard(file_part)) {
    lookup.error = dos_error::kFileNotFound;
    return lookup;
  }
  // An error of 0 says that the directory exists, not that the file does: open and create look for
  // the file themselves.
  lookup.path = resolved + "\\" + file_part;
  lookup.directory = directories_.count(lookup.path) != 0;
  return lookup;
}

// Called before the handle or name is checked, so a planned fault wins over a refusal the call
// would have met anyway.
std::optional<Fault> FakeDos::fault_for(const DosCall& call) {
  if (!failable(call.kind)) return std::nullopt;
  ++failable_calls_;
  std::optional<Fault> fault;
  // The hook has the first say; the fault scheduled by fail_call applies when it gives none. The
  // call has been counted either way.
  if (fault_hook) fault = fault_hook(call);
  if (!fault && fail_from_ != 0 &&
      (failable_calls_ == fail_from_ || (fail_persistent_ && failable_calls_ > fail_from_))) {
    fault = scheduled_;
  }
  // A short write shortens writes only.
  if (fault && fault->kind == Fault::Kind::kShortWrite && call.kind != DosCallKind::kWrite) {
    return std::nullopt;
  }
  return fault;
}

// Carries out a planned fault. An ordinary one without an extended error of its own reports its
// error code as the extended one; a critical one reports its extended error as it stands, even 0.
DosResult FakeDos::fail(DosCall& call, const Fault& fault) {
  last_extended_error_ = fault.extended_error != 0 ? fault.extended_error : fault.error;
  if (fault.kind == Fault::Kind::kCritical) {
    last_extended_error_ = fault.extended_error;
    call.critical = true;
    call.result = DosResult{0, dos_error::kFailOnCriticalError};
    // Recorded before the handler runs: a handler that throws still leaves the call in the record,
    // and calls it makes itself come after this one.
    calls.push_back(call);
    if (!handlers_.empty()) handlers_.back()(fault.critical);
    // The handler returned: DOS fails the call.
    return call.result;
  }
  return finish(call, DosResult{0, fault.error});
}

// Ends a call that breaks the fake's own rules, as opposed to one failed by a planned fault.
DosResult FakeDos::refuse(DosCall call, std::uint16_t error) {
  last_extended_error_ = error;
  return finish(std::move(call), DosResult{0, error});
}

// Does not touch last_extended_error_, so after a success extended_error still gives the last
// failure.
DosResult FakeDos::finish(DosCall call, DosResult result) {
  call.result = result;
  calls.push_back(call);
  return result;
}

// Takes the lowest free number, as DOS does: with 5, 6 and 7 open and 6 closed again, the next is
// 6.
std::uint16_t FakeDos::new_handle() {
  std::uint16_t handle = kFirstFileHandle;
  while (handles_.count(handle) != 0) ++handle;
  return handle;
}

FakeDos::Handle* FakeDos::find(std::uint16_t handle) {
  const auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

DosVersion FakeDos::version() {
  calls.push_back({DosCallKind::kVersion});
  return dos_version;
}

std::string FakeDos::command_tail() {
  calls.push_back({DosCallKind::kCommandTail});
  // DOS ends the command tail with a carriage return, which tail itself leaves out.
  return tail + '\r';
}

std::vector<std::string> FakeDos::environment() {
  calls.push_back({DosCallKind::kEnvironment});
  return environment_entries;
}

bool FakeDos::break_checking() {
  calls.push_back({DosCallKind::kBreakChecking});
  return break_setting;
}

void FakeDos::set_break_checking(bool on) {
  calls.push_back({DosCallKind::kSetBreakChecking, 0, "", on ? 1u : 0u});
  break_setting = on;
}

// Handlers form a stack: a critical error goes to the newest alone, and restoring brings back the
// one before it.
void FakeDos::install_critical_error_handler(CriticalErrorHandler handler) {
  calls.push_back({DosCallKind::kInstallHandler});
  handlers_.push_back(std::move(handler));
}

void FakeDos::restore_critical_error_handler() {
  calls.push_back({DosCallKind::kRestoreHandler});
  if (!handlers_.empty()) handlers_.pop_back();
}

std::uint8_t FakeDos::current_drive() {
  calls.push_back({DosCallKind::kCurrentDrive});
  return drive;
}

DosResult FakeDos::current_directory(std::uint8_t drive_number, std::string& path) {
  DosCall call{DosCallKind::kCurrentDirectory, drive_number};
  if (auto fault = fault_for(call)) return fail(call, *fault);
  // Drives are numbered from 1, so 3 is C. A 0 is refused below, and path is left untouched by a
  // failure.
  const char letter = static_cast<char>('A' + drive_number - 1);
  if (drive_number == 0 || drives.count(letter) == 0) {
    return refuse(call, dos_error::kInvalidDrive);
  }
  const auto it = directories_of_drives.find(letter);
  path = it == directories_of_drives.end() ? "" : it->second;
  return finish(call, DosResult{});
}

DosResult FakeDos::open(std::string_view name, std::uint8_t access_code) {
  // The record keeps the caller's spelling up to the NUL; look_up makes its own canonical form.
  DosCall call{DosCallKind::kOpen, 0, std::string(name.substr(0, name.find('\0'))), access_code};
  if (auto fault = fault_for(call)) return fail(call, *fault);
  const Lookup lookup = look_up(name);
  Handle handle;
  handle.access = access_code;
  if (!lookup.device_name.empty()) {
    handle.device_name = lookup.device_name;
    // Devices other than NUL and CON are silent. Like NUL, they accept whatever is written and
    // give no bytes to a read.
    handle.device = lookup.device_name == "NUL"   ? Device::kNul
                    : lookup.device_name == "CON" ? Device::kCon
                                                  : Device::kSilent;
    handle.info = device_info::kCharacterDevice;
    if (handle.device == Device::kNul) handle.info |= device_info::kNul;
    if (handle.device == Device::kCon) {
      handle.info |= device_info::kStandardInput | device_info::kStandardOutput;
    }
  } else {
    // The first error found stands: look_up's, then a directory, then a missing file, then a
    // read-only file opened for more than reading.
    std::uint16_t error = lookup.error;
    if (error == 0 && lookup.directory) error = dos_error::kAccessDenied;
    if (error == 0) {
      handle.file = file(lookup.path);
      if (!handle.file) {
        error = dos_error::kFileNotFound;
      } else if (handle.file->read_only && access_code != access::kRead) {
        error = dos_error::kAccessDenied;
      }
    }
    if (error != 0) {
      return refuse(call, error);
    }
    // A file's information word holds its drive counted from 0, so C gives 2.
    handle.info = static_cast<std::uint16_t>(lookup.path[0] - 'A');
  }
  const std::uint16_t number = new_handle();
  handles_[number] = handle;
  return finish(call, DosResult{number, 0});
}

// The attributes go into the record and are not applied to the file.
DosResult FakeDos::create(std::string_view name, std::uint16_t attributes) {
  DosCall call{DosCallKind::kCreate, 0, std::string(name.substr(0, name.find('\0'))), attributes};
  if (auto fault = fault_for(call)) return fail(call, *fault);
  const Lookup lookup = look_up(name);
  if (!lookup.device_name.empty()) {
    // The open is a call of its own: it is recorded ahead of the create and is counted again for
    // fail_call, so creating a device takes two of the numbers. Its result, failure included,
    // becomes that of the create.
    return finish(call, open(name, access::kReadWrite));
  }
  std::uint16_t error = lookup.error;
  if (error == 0 && lookup.directory) error = dos_error::kAccessDenied;
  std::shared_ptr<FakeFile> target;
  if (error == 0) {
    target = file(lookup.path);
    if (target && target->read_only) error = dos_error::kAccessDenied;
  }
  if (error != 0) {
    return refuse(call, error);
  }
  if (target) {
    // Emptied in place rather than replaced, so links to the file and handles open on it see it
    // empty too.
    target->data.clear();
  } else {
    target = std::make_shared<FakeFile>();
    files_[lookup.path] = target;
  }
  Handle handle;
  handle.file = target;
  handle.access = access::kReadWrite;
  handle.info = static_cast<std::uint16_t>(lookup.path[0] - 'A');
  const std::uint16_t number = new_handle();
  handles_[number] = handle;
  return finish(call, DosResult{number, 0});
}

DosResult FakeDos::close(std::uint16_t handle) {
  DosCall call{DosCallKind::kClose, handle};
  // Noted before the erase below, which would make a valid handle look unknown.
  const bool known = handles_.count(handle) != 0;
  // A close that fails still gives the handle up, as a critical error
  // inside it leaves nothing to close again.
  auto fault = fault_for(call);
  // Handles 0 to 4 stay in the table, so closing one succeeds and leaves it usable.
  if (known && handle >= kFirstFileHandle) handles_.erase(handle);
  if (fault) return fail(call, *fault);
  if (!known) {
    return refuse(call, dos_error::kInvalidHandle);
  }
  return finish(call, DosResult{});
}

DosResult FakeDos::read(std::uint16_t handle, std::span<unsigned char> into) {
  DosCall call{DosCallKind::kRead, handle, "", static_cast<std::uint32_t>(into.size())};
  if (auto fault = fault_for(call)) return fail(call, *fault);
  Handle* h = find(handle);
  if (h == nullptr) return refuse(call, dos_error::kInvalidHandle);
  if (h->access == access::kWrite) {
    return refuse(call, dos_error::kAccessDenied);
  }
  // Stays null for NUL and the silent devices, whose reads succeed with 0 bytes, the sign of the
  // end of the data.
  std::string* source = nullptr;
  if (h->file) {
    source = &h->file->data;
  } else if (h->device == Device::kStandardInput || h->device == Device::kCon) {
    source = &standard_input;
  }
  std::uint16_t n = 0;
  if (source != nullptr) {
    // A file is read at the handle's position: with 10 bytes and a position of 8, a read of 4
    // gives 2 and the next gives 0. Console input has no position; it is taken from the front and
    // erased, so handle 0 and an opened CON draw on the same bytes.
    const std::size_t at = h->file ? h->position : 0;
    if (at < source->size()) {
      n = static_cast<std::uint16_t>(std::min(into.size(), source->size() - at));
      std::copy_n(source->begin() + static_cast<std::ptrdiff_t>(at), n, into.begin());
      if (h->file) {
        h->position += n;
      } else {
        source->erase(0, n);
      }
    }
  }
  return finish(call, DosResult{n, 0});
}

DosResult FakeDos::write(std::uint16_t handle, std::span<const unsigned char> from,
                         std::uint32_t tag) {
  DosCall call{DosCallKind::kWrite, handle, "", static_cast<std::uint32_t>(from.size())};
  // Set before fault_for, so that fault_hook sees the tag as well.
  call.tag = tag;
  auto fault = fault_for(call);
  // A short write is no error: it goes on below with fewer bytes and reports the lower count, as
  // DOS does on a full disk.
  if (fault && fault->kind != Fault::Kind::kShortWrite) return fail(call, *fault);
  Handle* h = find(handle);
  if (h == nullptr) return refuse(call, dos_error::kInvalidHandle);
  if (h->access == access::kRead) {
    return refuse(call, dos_error::kAccessDenied);
  }
  std::size_t n = from.size();
  // With 512 bytes to write and written at 100, the first 100 are stored and the result is 100
  // with error 0.
  if (fault) n = std::min<std::size_t>(n, fault->written);
  if (h->file) {
    std::string& data = h->file->data;
    // In DOS a write of no bytes sets the file's size to the position, cutting or extending it.
    // The test is on from, not n, so a short write cut down to 0 leaves the size alone.
    if (from.empty()) {
      data.resize(h->position);
    } else if (n > 0) {
      // A write past the end fills the gap with zero bytes: 5 bytes at position 20 of a 10-byte
      // file make it 25 long.
      if (data.size() < h->position + n) data.resize(h->position + n, '\0');
      std::copy_n(from.begin(), n, data.begin() + h->position);
      h->position += static_cast<std::uint32_t>(n);
    }
  } else if (h->device == Device::kStandardOutput || h->device == Device::kCon) {
    if (handle != 2) output.append(reinterpret_cast<const char*>(from.data()), n);
  }
  return finish(call, DosResult{static_cast<std::uint16_t>(n), 0});
}

DosResult FakeDos::seek(std::uint16_t handle, std::uint32_t offset) {
  DosCall call{DosCallKind::kSeek, handle, "", offset};
  if (auto fault = fault_for(call)) return fail(call, *fault);
  Handle* h = find(handle);
  if (h == nullptr) return refuse(call, dos_error::kInvalidHandle);
  // The offset counts from the start of the file and may lie past its end; the size changes only
  // with a write. The result carries the low 16 bits, so 0x12345 gives 0x2345.
  h->position = offset;
  return finish(call, DosResult{static_cast<std::uint16_t>(offset & 0xFFFFu), 0});
}

DosResult FakeDos::device_information(std::uint16_t handle) {
  DosCall call{DosCallKind::kDeviceInformation, handle};
  if (auto fault = fault_for(call)) return fail(call, *fault);
  Handle* h = find(handle);
  if (h == nullptr) return refuse(call, dos_error::kInvalidHandle);
  std::uint16_t info = h->info;
  // The standard devices answer from the fake's own fields, not from the handle's word.
  if (h->device == Device::kStandardInput) info = standard_input_info;
  if (h->device == Device::kStandardOutput) info = standard_output_info;
  return finish(call, DosResult{info, 0});
}

DosResult FakeDos::set_device_information(std::uint16_t handle, std::uint16_t info) {
  DosCall call{DosCallKind::kSetDeviceInformation, handle, "", info};
  if (auto fault = fault_for(call)) return fail(call, *fault);
  Handle* h = find(handle);
  // A file is refused as an invalid function, an unknown handle as an invalid handle. With
  // refuse_raw_mode set, devices are refused like files.
  if (h == nullptr || (h->info & device_info::kCharacterDevice) == 0 || refuse_raw_mode) {
    const std::uint16_t error =
        h == nullptr ? dos_error::kInvalidHandle : dos_error::kInvalidFunction;
    return refuse(call, error);
  }
  // Takes over the low byte alone and sets the device bit again whatever info holds, so the handle
  // stays a device for later calls.
  h->info = static_cast<std::uint16_t>((h->info & 0xFF00u) | (info & 0x00FFu) |
                                       device_info::kCharacterDevice);
  return finish(call, DosResult{});
}

DosResult FakeDos::handle_is_remote(std::uint16_t handle) {
  DosCall call{DosCallKind::kHandleIsRemote, handle};
  if (auto fault = fault_for(call)) return fail(call, *fault);
  Handle* h = find(handle);
  if (h == nullptr) return refuse(call, dos_error::kInvalidHandle);
  const bool remote = remote_devices.count(h->device_name) != 0;
  // The answer is in the top bit, as DOS gives it.
  return finish(call, DosResult{static_cast<std::uint16_t>(remote ? 0x8000u : 0u), 0});
}

std::uint16_t FakeDos::extended_error() {
  // The value is recorded with the call, and reading it does not clear it.
  calls.push_back({DosCallKind::kExtendedError, 0, "", last_extended_error_});
  return last_extended_error_;
}

void FakeDos::disk_reset() { calls.push_back({DosCallKind::kDiskReset}); }

bool FakeDos::same_file(std::string_view name, std::uint16_t handle) {
  calls.push_back(
      {DosCallKind::kSameFile, 0, std::string(name.substr(0, name.find('\0'))), handle});
  const Handle* held = find(handle);
  if (held == nullptr || held->file == nullptr) return false;
  const Lookup lookup = look_up(name);
  // Compares the files themselves, not names or contents: two links match, two files with equal
  // bytes do not. A missing file gives null, which cannot equal the held file tested above.
  return lookup.error == 0 && lookup.device_name.empty() && file(lookup.path) == held->file;
}

// A stack like that of the critical error handlers, but served by deliver_late_failure.
void FakeDos::install_late_write_failure_handler(LateWriteFailureHandler handler) {
  calls.push_back({DosCallKind::kInstallLateHandler});
  late_handlers_.push_back(std::move(handler));
}

void FakeDos::restore_late_write_failure_handler() {
  calls.push_back({DosCallKind::kRestoreLateHandler});
  if (!late_handlers_.empty()) late_handlers_.pop_back();
}

// The fake makes every write at once: nothing is left to flush.
void FakeDos::flush() { calls.push_back({DosCallKind::kFlush}); }

// Lets a test report the failure of a write that had already returned. It is not a DOS call and
// leaves no record; the extended error is set first, so the handler can ask for it.
void FakeDos::deliver_late_failure(const LateWriteFailure& failure) {
  if (failure.result.error != 0) last_extended_error_ = failure.result.error;
  if (!late_handlers_.empty()) late_handlers_.back()(failure);
}

std::uint16_t FakeDos::printer_port(int printer) {
  calls.push_back({DosCallKind::kPrinterPort, 0, "", static_cast<std::uint32_t>(printer)});
  // Printers are numbered from 1 to 3; other numbers give port 0.
  return printer >= 1 && printer <= 3 ? printer_ports[static_cast<std::size_t>(printer - 1)] : 0;
}

void FakeDos::direct_console_output(unsigned char byte) {
  calls.push_back({DosCallKind::kDirectConsoleOutput, 1, "", byte});
  // Joins the same text as writes to standard output, so a test sees both in the order they were
  // made.
  output += static_cast<char>(byte);
}

// Returns at once and takes nothing from standard_input; a test sees the wait in key_waits.
void FakeDos::flush_input_and_wait_key() {
  calls.push_back({DosCallKind::kWaitKey});
  ++key_waits;
}

// Unlike DOS's exit, this returns to the caller; the code is kept for the test.
void FakeDos::exit(std::uint8_t code) {
  calls.push_back({DosCallKind::kExit, 0, "", code});
  exit_code = code;
}

void FakeDos::terminate_dos1() {
  calls.push_back({DosCallKind::kTerminateDos1});
  terminated_dos1 = true;
}

}  // namespace dirarad::testing
