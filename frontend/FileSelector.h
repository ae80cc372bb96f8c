// The popup that browses the device's storage folder by folder and imports one of the
// player's MP3 files as a song (the song list's upload entry opens it).
//
// Rows come from the templates itemFolder / itemFile (each holds a FileSelectorItem) and
// are placed in `container`, one row pitch apart from startY. A folder of thousands of
// files is listed a slice of rows per frame; the analysis of the chosen file runs on a
// worker thread, polled by a frame task, while the confirmation panel shows its progress.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "frontend/PopupUI.h"
#include "frontend/SongImport.h"
#include "records/Item.h"

namespace engine {
class RectTransform;
class ScrollRect;
class Text;
}  // namespace engine

enum class ITEM_TYPE { FILE = 0, FOLDER = 1 };

class FileSelectorItem : public engine::Component {
 public:
  engine::Text* title = nullptr;
  std::string path;  // full path of the file or folder
  ITEM_TYPE type = ITEM_TYPE::FILE;

  void SetValues(const std::string& name, const std::string& fullPath, ITEM_TYPE t);
  void Item_Click();
};

class FileSelector : public PopupUI {
 public:
  static inline FileSelector* instance = nullptr;
  static constexpr const char* kCurrentFolder = "CurrentFolder";
  static constexpr int kRowsPerFrame = 40;

  std::string itemFile, itemFolder;  // row templates
  engine::GameObject* upButton = nullptr;
  engine::GameObject* confirmObj = nullptr;  // the panel: "Text" and the group "Buttons"
  engine::Text* confirmText = nullptr;
  engine::GameObject* confirmButtons = nullptr;
  engine::GameObject* okButton = nullptr;  // closes the panel after a failed import
  engine::Text* location = nullptr;        // where the list is: the root's name and the folders below it
  engine::Text* emptyNote = nullptr;       // under the rows of a folder that holds no MP3 file
  std::vector<engine::GameObject*> buttonList;
  std::string currentFolder;
  std::vector<std::string> mainFolder;
  float positionY = 0;
  engine::RectTransform* container = nullptr;
  engine::ScrollRect* scroll = nullptr;
  float startY = 0;
  ItemPtr song;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  // Not while a file is being imported.
  void Close() override;

  std::string GetCurrentFolder() const { return currentFolder; }
  void SetCurrentFolder(const std::string& folder);
  void BuildList();
  void Up_Click();
  void ImportConfirm(const ItemPtr& record);
  void Confirm_Yes();
  void Confirm_No();
  // True while rows are still being added or a file is being analysed.
  bool Busy() const;
  // The storage root that holds `folder` (itself or a folder below it), or "".
  std::string RootOf(const std::string& folder) const;
  // A root as the player knows it: the music folder, the home folder, else the medium's
  // label (the last part of its path).
  static std::string RootName(const std::string& root);
  // The root's name followed by the folders below it, "Music / Albums / Live".
  std::string Location() const;

 private:
  struct Entry {
    std::string name, path;
    ITEM_TYPE type;
  };
  void AddRow(const Entry& e);
  engine::Task AddRows(std::vector<Entry> entries);
  engine::Task Importing(ItemPtr record);
  void Charge();
  engine::TaskHandle listTask_, importTask_;
  bool noMp3_ = false;  // the folder listed has no MP3 file to add
  std::unique_ptr<SongImport::Job> job_;
};
