#include "frontend/FileSelector.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "audio/SoundManager.h"
#include "catalogue/RemoteFilesData.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/RemoteCfg.h"
#include "frontend/LocalizationManager.h"
#include "frontend/SongImport.h"
#include "frontend/SongList.h"
#include "frontend/Util.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Storage.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"

namespace fs = std::filesystem;
using engine::PlayerPrefs;

static engine::ResetHook reset{"FileSelector", [] { FileSelector::instance = nullptr; }};

namespace {

std::string L(const std::string& key) {
  return LocalizationManager::instance ? LocalizationManager::instance->GetLocalizedValue(key) : key;
}

bool IsDirectory(const std::string& p) {
  // The error_code overload keeps a missing or unreadable path from throwing; it simply counts as
  // no directory.
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

// "mp3" in any case after the last ".".
bool IsMp3(const std::string& name) {
  // "a.b.MP3" gives "mp3" and passes; a name without a dot, or ending in one, fails. The cast to
  // unsigned char is needed because tolower is undefined for negative char values.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "mp3";
}

// Rich-text markup inside a name would change the panel's look: the angle brackets go.
std::string PlainText(std::string s) {
  std::replace(s.begin(), s.end(), '<', '(');
  std::replace(s.begin(), s.end(), '>', ')');
  return s;
}

// `folder` is `root` or lies below it, path by path (no "..": the selector's folders are
// built from listed names).
bool Within(const std::string& folder, const std::string& root) {
  const fs::path f = fs::path(folder).lexically_normal(), r = fs::path(root).lexically_normal();
  const fs::path rel = f.lexically_relative(r);
  return !rel.empty() && *rel.begin() != "..";
}

std::string Trimmed(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

void MoveText(engine::Text* t, float y) {
  if (auto* rt = t->gameObject()->GetComponent<engine::RectTransform>()) rt->SetAnchoredPosition({0, y});
}

}  // namespace

void FileSelectorItem::SetValues(const std::string& name, const std::string& fullPath, ITEM_TYPE t) {
  if (title) title->text = name;
  path = fullPath;
  type = t;
}

void FileSelectorItem::Item_Click() {
  SoundManager::PlayGameButton();
  FileSelector* selector = FileSelector::instance;
  if (!selector || selector->Busy()) return;
  if (type == ITEM_TYPE::FOLDER) {
    selector->SetCurrentFolder(path);
    selector->BuildList();
    return;
  }
  const std::string name = Util::FileNameToTitle(SongImport::DisplayName(fs::path(path).filename().string()));
  selector->ImportConfirm(std::make_shared<Item>(path, name, 100.0f, 1.0f, 0, "OPEN", 0));
}

void FileSelector::Awake() {
  instance = this;
  // Rows start one pitch below the up button, which is the top row inside a folder.
  if (auto* rt = upButton ? upButton->GetComponent<engine::RectTransform>() : nullptr)
    startY = rt->anchoredPosition().y - SongList::itemHeight;
}

void FileSelector::OnDestroy() {
  // The tasks stop before the job goes, because Importing reads job_ on each frame.
  StopTask(listTask_);
  StopTask(importTask_);
  job_.reset();  // waits for an analysis under way
  if (instance == this) instance = nullptr;
}

void FileSelector::Start() {
  currentFolder = PlayerPrefs::GetString(kCurrentFolder, "");
  buttonList.clear();
  mainFolder = engine::Storage::Roots();
  if (confirmObj) confirmObj->SetActive(false);
  // A remembered folder that is gone, or that is no longer under one of the roots, is forgotten.
  if (!currentFolder.empty() && (!IsDirectory(currentFolder) || RootOf(currentFolder).empty())) {
    SetCurrentFolder("");
    BuildList();
  } else if (!mainFolder.empty()) {
    BuildList();
  }
}

void FileSelector::Close() {
  if (IsTaskRunning(importTask_)) return;
  PopupUI::Close();
}

void FileSelector::SetCurrentFolder(const std::string& folder) {
  currentFolder = folder;
  PlayerPrefs::SetString(kCurrentFolder, folder);
}

bool FileSelector::Busy() const { return IsTaskRunning(listTask_) || IsTaskRunning(importTask_); }

std::string FileSelector::RootOf(const std::string& folder) const {
  if (folder.empty()) return "";
  std::string best;  // the deepest root that holds it (a medium under the home folder)
  for (const std::string& r : mainFolder)
    if (Within(folder, r) && r.size() > best.size()) best = r;
  return best;
}

std::string FileSelector::RootName(const std::string& root) {
  const std::string r = Trimmed(root);
  if (r == Trimmed(engine::Storage::MusicDir())) return L("FOLDER_MUSIC");
  if (const char* home = std::getenv("HOME"); home && *home && r == Trimmed(home)) return L("FOLDER_HOME");
  const std::string label = fs::path(r).filename().string();
  return SongImport::DisplayName(label.empty() ? r : label);
}

std::string FileSelector::Location() const {
  const std::string root = RootOf(currentFolder);
  if (root.empty()) return "";
  std::string out = RootName(root);
  for (const fs::path& part : fs::path(currentFolder).lexically_normal().lexically_relative(fs::path(root).lexically_normal()))
    if (!part.empty() && part != ".") out += " / " + SongImport::DisplayName(part.string());
  return out;
}

void FileSelector::BuildList() {
  StopTask(listTask_);
  if (scroll) scroll->StopMovement();
  if (container) container->SetAnchoredPosition({container->anchoredPosition().x, 0});
  positionY = 0;
  for (engine::GameObject* row : buttonList) engine::Destroy(row);
  buttonList.clear();
  if (emptyNote) emptyNote->gameObject()->SetActive(false);
  if (currentFolder.empty() && mainFolder.size() == 1) SetCurrentFolder(mainFolder[0]);
  // "Up" leads to the list of roots; with a single root there is nothing above it.
  const bool atOnlyRoot = mainFolder.size() == 1 && currentFolder == mainFolder[0];
  if (!currentFolder.empty() && !atOnlyRoot) {
    if (upButton) upButton->SetActive(true);
  } else {
    if (upButton) upButton->SetActive(false);
    positionY = -SongList::itemHeight;
  }
  if (location) location->text = PlainText(Location());

  std::vector<Entry> entries;
  if (!currentFolder.empty()) {
    if (!IsDirectory(currentFolder)) {
      engine::LogWarning("file selector: cannot open the folder " + currentFolder);
      Util::ShowMessage(L("FAILED_LOAD_FOLDER") + PlainText(SongImport::DisplayName(fs::path(currentFolder).filename().string())), 0);
      return;
    }
    std::vector<Entry> files;
    std::error_code ec;
    for (fs::directory_iterator it(currentFolder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code e;
      const std::string full = it->path().string();
      const std::string name = it->path().filename().string();
      if (it->is_directory(e)) {
        if (Util::CanReadDirectory(full)) entries.push_back({name, full, ITEM_TYPE::FOLDER});
      } else if (IsMp3(name) && !RemoteFilesData::localSongList.Contains(full)) {
        files.push_back({name, full, ITEM_TYPE::FILE});
      }
    }
    if (ec) engine::LogWarning("file selector: listing " + currentFolder + " stopped: " + ec.message());
    entries.insert(entries.end(), files.begin(), files.end());
    noMp3_ = files.empty();
  } else {
    noMp3_ = false;
    for (const std::string& root : mainFolder)
      if (Util::CanReadDirectory(root)) entries.push_back({RootName(root), root, ITEM_TYPE::FOLDER});
  }
  if (container && !currentFolder.empty())
    container->sizeDelta.y = positionY + SongList::itemHeight * static_cast<float>(entries.size() + (noMp3_ ? 1 : 0)) + 300;
  listTask_ = StartTask(AddRows(std::move(entries)));
}

void FileSelector::AddRow(const Entry& e) {
  const std::string& templ = e.type == ITEM_TYPE::FOLDER ? itemFolder : itemFile;
  engine::GameObject* row = engine::Resources::Instantiate(templ, container ? &container->transform() : &transform());
  if (!row) {
    engine::LogError("file selector: no row template " + templ);
    return;
  }
  // Root rows keep their given title; names from the disk are shown as they are, made safe
  // to show (valid text on one line).
  const std::string title = e.type == ITEM_TYPE::FOLDER && currentFolder.empty() ? e.name : SongImport::DisplayName(e.name);
  if (auto* item = row->GetComponent<FileSelectorItem>()) item->SetValues(title, e.path, e.type);
  row->SetActive(true);
  if (auto* rt = row->GetComponent<engine::RectTransform>()) rt->SetAnchoredPosition({0, startY - positionY});
  buttonList.push_back(row);
  positionY += SongList::itemHeight;
}

engine::Task FileSelector::AddRows(std::vector<Entry> entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0 && i % kRowsPerFrame == 0) co_await engine::NextFrame{};
    AddRow(entries[i]);
  }
  // A folder without a song to add says so under its rows.
  if (emptyNote && noMp3_) {
    emptyNote->gameObject()->SetActive(true);
    if (auto* rt = emptyNote->gameObject()->GetComponent<engine::RectTransform>())
      rt->SetAnchoredPosition({0, startY - positionY});
  }
}

void FileSelector::Up_Click() {
  SoundManager::PlayGameButton();
  if (currentFolder.empty() || Busy()) return;
  // Above a root is the list of roots (none with a single root); nothing above it is shown.
  const std::string root = RootOf(currentFolder);
  if (Trimmed(fs::path(currentFolder).lexically_normal().string()) == Trimmed(fs::path(root).lexically_normal().string()) ||
      root.empty()) {
    if (mainFolder.size() == 1 && !root.empty()) return;
    SetCurrentFolder("");
    BuildList();
    return;
  }
  std::optional<std::string> parent = Util::GetParentFolder(currentFolder);
  if (parent && Within(*parent, root) && Util::CanReadDirectory(*parent)) {
    SetCurrentFolder(*parent);
    BuildList();
  }
}

// Puts the panel back to its question state, since an earlier import may have left the OK button
// shown, the answer buttons hidden or the text moved.
void FileSelector::ImportConfirm(const ItemPtr& record) {
  SoundManager::PlayGameButton();
  song = record;
  if (confirmObj) confirmObj->SetActive(true);
  if (confirmText) {
    confirmText->text = L("ASK_IMPORT") + "\n<color='#00E031'>" + PlainText(record->name) + "</color>";
    MoveText(confirmText, 0);
  }
  if (confirmButtons) confirmButtons->SetActive(true);
  if (okButton) okButton->SetActive(false);
}

void FileSelector::Confirm_Yes() {
  SoundManager::PlayGameButton();
  // The running check keeps a second import from replacing job_ while the first still polls it.
  if (!song || IsTaskRunning(importTask_)) return;
  if (confirmButtons) confirmButtons->SetActive(false);
  if (confirmText) confirmText->text = L("IMPORTING");
  importTask_ = StartTask(Importing(song));
}

void FileSelector::Confirm_No() {
  SoundManager::PlayGameButton();
  if (IsTaskRunning(importTask_)) return;
  if (confirmObj) confirmObj->SetActive(false);
}

// What the upload button promised: the one free import, the video already watched, or the
// diamonds (the price, or the balance a "need more" video topped up), taken only once the
// song is in the list.
void FileSelector::Charge() {
  SongList* list = SongList::instance;
  const int type = list ? list->buttonType : 1;
  if (type == 1) {
    Configuration::SetFreeAddSongOff();
  } else if (type == 3 && list) {
    const int balance = CoreData::instance ? CoreData::instance->GetDiamonds() : 0;
    const int take = std::min(list->uploadDiamonds, balance);
    if (take > 0) CoreData::UpdateDiamond(-take, Income_Type::NONE);
    list->uploadDiamonds = 0;
  }
}

engine::Task FileSelector::Importing(ItemPtr record) {
  co_await engine::NextFrame{};
  job_ = std::make_unique<SongImport::Job>(record->path);
  const std::string importing = L("IMPORTING");
  for (int frame = 0; !job_->done(); ++frame) {
    // The progress: a bar of dots that fills and starts again while the analysis runs.
    if (confirmText) confirmText->text = importing + "\n" + std::string(static_cast<std::size_t>(frame / 10 % 6), '.');
    co_await engine::NextFrame{};
  }
  ImportResult result = job_->result();
  job_.reset();
  ItemPtr added = result.ok ? SongImport::Add(record->path, record->name, result) : nullptr;
  if (!added) {
    const std::string why = result.ok ? "the song list could not take it" : result.message;
    engine::LogWarning("import of " + record->path + " failed: " + why);
    // The player is told what it means for them; the reason is in the log.
    if (confirmText) confirmText->text = L(result.ok ? "CANT_LOAD_SONG" : "NOT_A_SONG");
    if (okButton) okButton->SetActive(true);
    co_return;
  }
  Charge();
  if (confirmText) {
    confirmText->text = L("SUCCESSFULLY");
    MoveText(confirmText, 20);
  }
  co_await engine::WaitSeconds{0.5f};
  HidePopup();
  Util::GoToGamePlay(added->path);
}
