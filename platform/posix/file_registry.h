#pragma once
// Registry backed by one file holding both hives (format in
// registry_file_format.h). The file is read once, at construction; every
// change that succeeds has been written to disk before the call returns:
// the new contents go to a temporary file in the same directory, which is
// flushed and then renamed over the store, so a crash leaves either the old
// or the new file, never a half-written one. The file holds the remembered
// password, so it is created with mode 0600 in a directory made with 0700.
//
// A change that cannot be written returns false and leaves the registry as
// it was, in memory and on disk. When the store exists but cannot be read
// (a directory, no permission, larger than kMaxFileSize) the registry starts
// empty and refuses every change, so a store it never saw is not replaced.
//
// Not thread-safe: one thread uses it (the client's GUI thread).
#include <cstddef>
#include <filesystem>

#include "platform/registry_store.h"

namespace zavik::platform::posix {

class FileRegistry : public Registry {
 public:
  static constexpr std::size_t kMaxFileSize = 64u << 20;

  // The store at defaultPath().
  FileRegistry();
  explicit FileRegistry(std::filesystem::path file);
  ~FileRegistry() override = default;
  FileRegistry(const FileRegistry&) = delete;
  FileRegistry& operator=(const FileRegistry&) = delete;

  // $ZAVIK_REGISTRY_FILE when set, else $XDG_CONFIG_HOME/zavik/registry
  // (an unset or relative XDG_CONFIG_HOME means ~/.config). Empty when no
  // home directory can be found; such a registry refuses every change.
  static std::filesystem::path defaultPath();

  const std::filesystem::path& file() const { return file_; }
  // False when the store existed but could not be read (changes refused).
  bool writable() const { return writable_; }
  // Lines of the file skipped at load as malformed.
  std::size_t skippedLines() const { return skipped_; }
  // The current contents, e.g. to list them.
  const RegistryStore& contents() const { return store_; }

  bool keyExists(Hive hive, std::string_view path) const override;
  bool createKey(Hive hive, std::string_view path) override;
  std::optional<RegValue> readValue(Hive hive, std::string_view path,
                                    std::string_view name) const override;
  bool writeValue(Hive hive, std::string_view path, std::string_view name,
                  const RegValue& value) override;
  bool deleteValue(Hive hive, std::string_view path, std::string_view name) override;

 protected:
  // Runs once the new contents are flushed to the temporary file `temp` and
  // before it replaces the store. Does nothing; tests override it to stop
  // (or kill) the process at that point.
  virtual void onTempWritten(const std::filesystem::path& temp);

 private:
  void load();
  // Writes `next` to disk and, when that worked, makes it the contents.
  bool commit(RegistryStore next);
  bool persist(const RegistryStore& next);

  std::filesystem::path file_;
  RegistryStore store_;
  bool writable_ = true;
  std::size_t skipped_ = 0;
};

}  // namespace zavik::platform::posix
