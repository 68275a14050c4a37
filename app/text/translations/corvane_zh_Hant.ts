<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name></name>
    <message id="command_palette.switch_branch">
        <source>Switch to Branch: %@</source>
        <translation>切換到分支：%@</translation>
    </message>
    <message id="command_palette.show_tag">
        <source>Show Tag: %@</source>
        <translation>顯示標籤：%@</translation>
    </message>
    <message id="command_palette.show_stash">
        <source>Show Stash: %@</source>
        <translation>顯示儲藏：%@</translation>
    </message>
    <message id="command_palette.open_worktree">
        <source>Open Worktree: %@</source>
        <translation>開啟工作樹：%@</translation>
    </message>
    <message id="git_runtime.signature_invalid">
        <source>Invalid (%d)</source>
        <translation>無效（%d）</translation>
    </message>
    <message id="fast_forward.starting">
        <source>Fast-forwarding %@…</source>
        <translation>正在快轉 %@…</translation>
    </message>
    <message id="action.discard_selected_files">
        <source>Discard %ld Selected Files</source>
        <translation>捨棄 %ld 個所選檔案</translation>
    </message>
    <message id="action.discard_selected_lines">
        <source>Discard %ld Selected Lines</source>
        <translation>捨棄 %ld 個所選行</translation>
    </message>
    <message id="action.stage_selected_files">
        <source>Stage %ld Selected Files</source>
        <translation>暫存 %ld 個所選檔案</translation>
    </message>
    <message id="action.stage_selected_lines">
        <source>Stage %ld Selected Lines</source>
        <translation>暫存 %ld 個所選行</translation>
    </message>
    <message id="action.unstage_selected_files">
        <source>Unstage %ld Selected Files</source>
        <translation>取消暫存 %ld 個所選檔案</translation>
    </message>
    <message id="action.unstage_selected_lines">
        <source>Unstage %ld Selected Lines</source>
        <translation>取消暫存 %ld 個所選行</translation>
    </message>
    <message id="changes.filtered_count">
        <source>%1$ld of %2$ld</source>
        <translation>%1$ld / %2$ld</translation>
    </message>
    <message id="changes.staged_count">
        <source>%ld staged</source>
        <translation>已暫存 %ld 個</translation>
    </message>
    <message id="clone.depth">
        <source>Depth: %ld</source>
        <translation>深度：%ld</translation>
    </message>
    <message id="command_log.count">
        <source>%ld commands</source>
        <translation>%ld 條指令</translation>
    </message>
    <message id="command_log.metadata">
        <source>%1$@ · %2$@ · exit %3$@</source>
        <translation>%1$@ · %2$@ · 結束代碼 %3$@</translation>
    </message>
    <message id="command_log.output_size">
        <source>%1$@ stdout · %2$@ stderr</source>
        <translation>標準輸出 %1$@ · 標準錯誤 %2$@</translation>
    </message>
    <message id="commit.subject_length">
        <source>Subject %ld/72</source>
        <translation>標題 %ld/72</translation>
    </message>
    <message id="conflict.count">
        <source>%ld unresolved conflicts</source>
        <translation>%ld 個未解決的衝突</translation>
    </message>
    <message id="diff.context_lines_count">
        <source>%1$@: %2$u</source>
        <translation>%1$@：%2$u</translation>
    </message>
    <message id="diff.discard_preview_confirm_many">
        <source>Discard %ld Line Changes</source>
        <translation>捨棄 %ld 處行變更</translation>
    </message>
    <message id="diff.discard_preview_summary">
        <source>Remove %d added lines · Restore %d deleted lines</source>
        <translation>移除 %d 個新增行 · 恢復 %d 個刪除行</translation>
    </message>
    <message id="diff.hunk_position">
        <source>Hunk %1$ld of %2$ld</source>
        <translation>第 %1$ld 個區塊，共 %2$ld 個區塊</translation>
    </message>
    <message id="diff.selected_lines">
        <source>%ld lines</source>
        <translation>%ld 行</translation>
    </message>
    <message id="discard.message">
        <source>%1$ld tracked files will be restored. %2$ld untracked files can be permanently deleted. These actions cannot be undone by Corvane.</source>
        <translation>將恢復 %1$ld 個已追蹤檔案。可永久刪除 %2$ld 個未追蹤檔案。Corvane 無法復原這些操作。</translation>
    </message>
    <message id="discard.tracked_action">
        <source>Discard Changes in %ld Tracked Files</source>
        <translation>捨棄 %ld 個已追蹤檔案中的變更</translation>
    </message>
    <message id="discard.untracked_action">
        <source>Delete %ld Untracked Files</source>
        <translation>刪除 %ld 個未追蹤檔案</translation>
    </message>
    <message id="file_discard.selection">
        <source>%ld files selected · %ld untracked</source>
        <translation>已選擇 %ld 個檔案 · %ld 個未追蹤</translation>
    </message>
    <message id="history.changed_files">
        <source>%ld changed files</source>
        <translation>%ld 個已變更檔案</translation>
    </message>
    <message id="history.expand_merge">
        <source>Expand Merged Branch (%ld hidden commits)</source>
        <translation>展開合併的分支（%ld 個隱藏的提交）</translation>
    </message>
    <message id="history.loaded_commits">
        <source>%ld commits loaded</source>
        <translation>已載入 %ld 個提交</translation>
    </message>
    <message id="operation.step">
        <source>Step %1$u of %2$u</source>
        <translation>第 %1$u 步，共 %2$u 步</translation>
    </message>
    <message id="patch.affected_files">
        <source>%ld affected files</source>
        <translation>%ld 個受影響的檔案</translation>
    </message>
    <message id="sidebar.ahead_behind">
        <source>%1$u ahead, %2$u behind</source>
        <translation>領先 %1$u，落後 %2$u</translation>
    </message>
    <message id="submodule.unpublished">
        <source>%llu target commits are not reachable from known remote-tracking refs.</source>
        <translation>%llu 個目標提交無法從已知的遠端追蹤參照存取。</translation>
    </message>
    <message id="status.change_summary">
        <source>%1$ld unstaged, %2$ld staged</source>
        <translation>%1$ld 個未暫存，%2$ld 個已暫存</translation>
    </message>
    <message id="status.compact_ahead_behind">
        <source>↑%1$u ↓%2$u</source>
        <translation>↑%1$u ↓%2$u</translation>
    </message>
    <message id="status.deleted_untracked">
        <source>Deleted %ld untracked files</source>
        <translation>已刪除 %ld 個未追蹤檔案</translation>
    </message>
    <message id="status.deleting_untracked">
        <source>Deleting %ld untracked files...</source>
        <translation>正在刪除 %ld 個未追蹤檔案...</translation>
    </message>
    <message id="status.discarded_tracked">
        <source>Discarded changes in %ld tracked files</source>
        <translation>已捨棄 %ld 個已追蹤檔案中的變更</translation>
    </message>
    <message id="status.discarding_tracked">
        <source>Discarding changes in %ld tracked files...</source>
        <translation>正在捨棄 %ld 個已追蹤檔案中的變更...</translation>
    </message>
    <message id="status.loaded_reflog">
        <source>Loaded %ld reflog entries</source>
        <translation>已載入 %ld 條參照日誌</translation>
    </message>
    <message id="status.loaded_submodules">
        <source>Loaded %ld submodules</source>
        <translation>已載入 %ld 個子模組</translation>
    </message>
    <message id="status.loaded_worktrees">
        <source>Loaded %ld worktrees</source>
        <translation>已載入 %ld 個工作樹</translation>
    </message>
    <message id="status.staged_files">
        <source>Staged %ld files</source>
        <translation>已暫存 %ld 個檔案</translation>
    </message>
    <message id="status.staged_lines">
        <source>Staged %ld lines</source>
        <translation>已暫存 %ld 行</translation>
    </message>
    <message id="status.staging_files">
        <source>Staging %ld files...</source>
        <translation>正在暫存 %ld 個檔案...</translation>
    </message>
    <message id="status.staging_lines">
        <source>Staging %ld selected lines...</source>
        <translation>正在暫存 %ld 個所選行...</translation>
    </message>
    <message id="status.unstaged_files">
        <source>Unstaged %ld files</source>
        <translation>已取消暫存 %ld 個檔案</translation>
    </message>
    <message id="status.unstaged_lines">
        <source>Unstaged %ld lines</source>
        <translation>已取消暫存 %ld 行</translation>
    </message>
    <message id="status.unstaging_files">
        <source>Unstaging %ld files...</source>
        <translation>正在取消暫存 %ld 個檔案...</translation>
    </message>
    <message id="status.unstaging_lines">
        <source>Unstaging %ld selected lines...</source>
        <translation>正在取消暫存 %ld 個所選行...</translation>
    </message>
    <message id="operation.merge">
        <source>Merge</source>
        <translation>合併</translation>
    </message>
    <message id="operation.rebase">
        <source>Rebase</source>
        <translation>重定基底</translation>
    </message>
    <message id="operation.cherry_pick">
        <source>Cherry-pick</source>
        <translation>揀選</translation>
    </message>
    <message id="operation.revert">
        <source>Revert</source>
        <translation>還原</translation>
    </message>
    <message id="operation.bisect">
        <source>Bisect</source>
        <translation>二分搜尋</translation>
    </message>
    <message id="operation.am">
        <source>git am</source>
        <translation>git am</translation>
    </message>
    <message id="conflict.both_deleted">
        <source>Both Deleted</source>
        <translation>雙方刪除</translation>
    </message>
    <message id="conflict.added_by_us">
        <source>Added by Us</source>
        <translation>由我方新增</translation>
    </message>
    <message id="conflict.deleted_by_us">
        <source>Deleted by Us</source>
        <translation>由我方刪除</translation>
    </message>
    <message id="conflict.added_by_them">
        <source>Added by Them</source>
        <translation>由對方新增</translation>
    </message>
    <message id="conflict.deleted_by_them">
        <source>Deleted by Them</source>
        <translation>由對方刪除</translation>
    </message>
    <message id="conflict.both_added">
        <source>Both Added</source>
        <translation>雙方新增</translation>
    </message>
    <message id="conflict.both_modified">
        <source>Both Modified</source>
        <translation>雙方修改</translation>
    </message>
    <message id="conflict.editor.reason.kind">
        <source>This delete/modify conflict is safer to resolve with the existing whole-file actions or an external merge tool.</source>
        <translation>此刪除/修改衝突更適合使用現有的整個檔案操作或外部合併工具解決。</translation>
    </message>
    <message id="conflict.editor.reason.file_type">
        <source>The built-in editor supports regular text files only. Use the existing whole-file actions or an external merge tool.</source>
        <translation>內建編輯器僅支援普通文字檔案。請使用現有的整個檔案操作或外部合併工具。</translation>
    </message>
    <message id="conflict.editor.reason.missing">
        <source>The working result is missing. Choose a whole-file resolution or restore the file before marking it resolved.</source>
        <translation>工作結果檔案缺失。請選擇整個檔案解決方式，或在標記為已解決前恢復該檔案。</translation>
    </message>
    <message id="conflict.editor.reason.too_large">
        <source>This file exceeds the 4 MiB built-in editor limit. Use an external merge tool or a whole-file resolution.</source>
        <translation>此檔案超過內建編輯器 4 MiB 的上限。請使用外部合併工具或整個檔案解決方式。</translation>
    </message>
    <message id="conflict.editor.reason.binary">
        <source>Binary conflicts cannot be edited as text. Choose Ours or Theirs, or use an external merge tool.</source>
        <translation>二進位衝突無法作為文字編輯。請選擇我方或對方版本，或使用外部合併工具。</translation>
    </message>
    <message id="conflict.editor.reason.encoding">
        <source>This file is not valid UTF-8. Use an external editor that supports its encoding or choose a whole-file resolution.</source>
        <translation>此檔案不是有效的 UTF-8。請使用支援其編碼的外部編輯器，或選擇整個檔案解決方式。</translation>
    </message>
    <message id="rebase.pick">
        <source>Pick</source>
        <translation>保留</translation>
    </message>
    <message id="rebase.reword">
        <source>Reword</source>
        <translation>改寫說明</translation>
    </message>
    <message id="rebase.squash">
        <source>Squash</source>
        <translation>壓縮</translation>
    </message>
    <message id="rebase.fixup">
        <source>Fixup</source>
        <translation>修正</translation>
    </message>
    <message id="rebase.drop">
        <source>Drop</source>
        <translation>捨棄</translation>
    </message>
    <message id="history.commit_search_all_placeholder">
        <source>Commit title, author or hash</source>
        <translation>提交標題、作者或雜湊</translation>
    </message>
    <message id="history.commit_search_title_placeholder">
        <source>Commit message</source>
        <translation>提交說明</translation>
    </message>
    <message id="history.commit_search_author_placeholder">
        <source>Author name or email</source>
        <translation>作者姓名或電子郵件</translation>
    </message>
    <message id="history.commit_search_hash_placeholder">
        <source>Full or short commit hash</source>
        <translation>完整或簡短的提交雜湊</translation>
    </message>
    <message id="history.path_exact">
        <source>Exact Path</source>
        <translation>精確路徑</translation>
    </message>
    <message id="history.path_contains">
        <source>Path Contains</source>
        <translation>路徑包含</translation>
    </message>
    <message id="history.path_filename">
        <source>Filename Contains</source>
        <translation>檔名包含</translation>
    </message>
    <message id="history.path_glob">
        <source>Glob</source>
        <translation>萬用字元模式</translation>
    </message>
    <message id="history.path_contains_placeholder">
        <source>Path contains (e.g. src/; tests/)</source>
        <translation>路徑包含（例如 src/; tests/）</translation>
    </message>
    <message id="history.path_filename_placeholder">
        <source>Filename contains (e.g. README; .swift)</source>
        <translation>檔名包含（例如 README; .swift）</translation>
    </message>
    <message id="history.path_glob_placeholder">
        <source>Glob pattern (e.g. **/*.swift)</source>
        <translation>萬用字元模式（例如 **/*.swift）</translation>
    </message>
    <message id="sync.fetch_title">
        <source>Fetch</source>
        <translation>擷取</translation>
    </message>
    <message id="sync.pull_title">
        <source>Pull</source>
        <translation>拉取</translation>
    </message>
    <message id="sync.push_title">
        <source>Push</source>
        <translation>推送</translation>
    </message>
    <message id="status.fetching">
        <source>Fetching...</source>
        <translation>正在擷取...</translation>
    </message>
    <message id="status.pulling">
        <source>Pulling...</source>
        <translation>正在拉取...</translation>
    </message>
    <message id="status.pushing">
        <source>Pushing...</source>
        <translation>正在推送...</translation>
    </message>
    <message id="status.fetch_completed">
        <source>Fetch completed</source>
        <translation>擷取完成</translation>
    </message>
    <message id="status.pull_completed">
        <source>Pull completed</source>
        <translation>拉取完成</translation>
    </message>
    <message id="status.push_completed">
        <source>Push completed</source>
        <translation>推送完成</translation>
    </message>
    <message id="status.fetch_failed">
        <source>Fetch failed</source>
        <translation>擷取失敗</translation>
    </message>
    <message id="status.pull_failed">
        <source>Pull failed</source>
        <translation>拉取失敗</translation>
    </message>
    <message id="status.push_failed">
        <source>Push failed</source>
        <translation>推送失敗</translation>
    </message>
    <message id="status.fetch_cancelled">
        <source>Fetch cancelled</source>
        <translation>擷取已取消</translation>
    </message>
    <message id="status.pull_cancelled">
        <source>Pull cancelled</source>
        <translation>拉取已取消</translation>
    </message>
    <message id="status.push_cancelled">
        <source>Push cancelled</source>
        <translation>推送已取消</translation>
    </message>
    <message id="history.path_error.input_limit">
        <source>Path filter exceeds 16 KiB. Shorten the input.</source>
        <translation>路徑篩選條件超過 16 KiB。請縮短輸入。</translation>
    </message>
    <message id="history.path_error.term_limit">
        <source>Each path condition must be at most 4 KiB.</source>
        <translation>每個路徑條件最多 4 KiB。</translation>
    </message>
    <message id="history.path_error.count_limit">
        <source>Use at most 32 different path conditions.</source>
        <translation>最多使用 32 個不同的路徑條件。</translation>
    </message>
    <message id="history.path_error.invalid_path">
        <source>Use repository-relative paths without parent-directory traversal or NUL characters.</source>
        <translation>請使用相對於儲存庫的路徑，不要包含上級目錄跳轉或 NUL 字元。</translation>
    </message>
    <message id="history.path_error.quotes">
        <source>Close the double quote in the path filter.</source>
        <translation>請閉合路徑篩選條件中的雙引號。</translation>
    </message>
    <message id="history.path_error.empty">
        <source>Enter at least one path condition.</source>
        <translation>請至少輸入一個路徑條件。</translation>
    </message>
    <message id="history.path_error.filename">
        <source>Filename matching cannot contain /. Choose Path Contains to match directories.</source>
        <translation>檔名比對不能包含 /。要比對目錄，請選擇「路徑包含」。</translation>
    </message>
    <message id="history.path_error.glob">
        <source>Use ** as a whole directory component, for example **/*.swift.</source>
        <translation>請將 ** 作為完整的目錄層級使用，例如 **/*.swift。</translation>
    </message>
    <message id="history.path_error.follow_options">
        <source>Follow Renames requires one exact file path, case-sensitive, on one branch or reference.</source>
        <translation>「跟隨重新命名」要求在一個分支或參照上使用一個精確且區分大小寫的檔案路徑。</translation>
    </message>
    <message id="history.path_error.follow_file">
        <source>Follow Renames supports individual files. Turn it off for directories or submodules.</source>
        <translation>「跟隨重新命名」僅支援單一檔案。對目錄或子模組請將其關閉。</translation>
    </message>
    <message id="history.path_error.conflicting">
        <source>Conflicting path filters. Clear the filters and try again.</source>
        <translation>路徑篩選條件相互衝突。請清除篩選條件後重試。</translation>
    </message>
    <message id="fast_forward.no_upstream">
        <source>This branch has no configured upstream branch.</source>
        <translation>此分支沒有設定上游分支。</translation>
    </message>
    <message id="fast_forward.changed">
        <source>The branch or its upstream changed. Refresh and try again.</source>
        <translation>分支或其上游已變更。請重新整理後重試。</translation>
    </message>
    <message id="fast_forward.not_ancestor">
        <source>This branch has diverged from the source branch. Fast Forward is unavailable.</source>
        <translation>此分支已與來源分支分歧，無法快轉。</translation>
    </message>
    <message id="fast_forward.in_progress">
        <source>Complete or abort the current Git operation before using Fast Forward.</source>
        <translation>請先完成或中止目前的 Git 操作，再使用快轉。</translation>
    </message>
    <message id="fast_forward.invalid_upstream">
        <source>The upstream tracking reference points to a local branch, tag or symbolic reference. Configure a separate remote-tracking reference before using Fast Forward.</source>
        <translation>上游追蹤參照指向本機分支、標籤或符號參照。使用快轉前，請設定單獨的遠端追蹤參照。</translation>
    </message>
    <message id="help.direct_intro">
        <source>Corvane is a local Git client for Linux, installed from your system's packages.</source>
        <translation>Corvane 是一款適用於 Linux 的本機 Git 用戶端，透過系統套件安裝。</translation>
    </message>
    <message id="help.intro">
        <source>Corvane is a local Git client for Linux. Updates are delivered through your system's packages.</source>
        <translation>Corvane 是一款適用於 Linux 的本機 Git 用戶端。更新透過系統套件提供。</translation>
    </message>
    <message id="help.direct_open_body">
        <source>Use File → Open Repository… or drag a folder onto the window. Corvane reopens recent repositories from their saved paths and needs no folder authorization.</source>
        <translation>使用「檔案 → 開啟儲存庫…」，或將資料夾拖到視窗上。Corvane 會按儲存的路徑重新開啟最近的儲存庫，無需資料夾授權。</translation>
    </message>
    <message id="help.open_body">
        <source>Use File → Open Repository… or drag a folder onto the window. Corvane remembers folder access so recent repositories can reopen after relaunch. If access expires, open the folder again to re-authorize.</source>
        <translation>使用「檔案 → 開啟儲存庫…」，或將資料夾拖到視窗上。Corvane 會記住資料夾存取權限，以便重新啟動後仍能開啟最近的儲存庫。如果存取權限過期，請再次開啟該資料夾以重新授權。</translation>
    </message>
    <message id="help.direct_git_title">
        <source>Direct Git Integration</source>
        <translation>直接 Git 整合</translation>
    </message>
    <message id="help.sandbox_title">
        <source>Sandbox and Git</source>
        <translation>沙箱與 Git</translation>
    </message>
    <message id="help.direct_git_body">
        <source>This Corvane distribution runs outside any sandbox. It can use Git installations discovered from your login shell, access SSH keys and agents with your account permissions, and use the LFS filters of your own Git configuration. A repository's hooks run only for changes you make; Corvane's own reads never start a filter or hook that a repository's configuration names, and no Git command it runs starts a repository's FSMonitor program.</source>
        <translation>此 Corvane 發行版不在任何沙箱中執行。它可以使用從登入 Shell 中發現的 Git，以你的帳戶權限存取 SSH 金鑰和代理，並使用你自己的 Git 設定中的 LFS 過濾器。儲存庫的掛鉤只在你做出變更時執行；Corvane 自行讀取時從不啟動儲存庫設定所指定的過濾器或掛鉤，它執行的任何 Git 命令也不會啟動儲存庫的 FSMonitor 程式。</translation>
    </message>
    <message id="help.sandbox_body">
        <source>Corvane runs in a sandbox and uses the System Git that the sandbox allows. SSH remotes need a one-time authorization of your ~/.ssh folder in Settings; HTTPS remotes can use AskPass. Some hooks, SSH agent, or LFS features may still be unavailable; the UI disables or explains those cases instead of failing silently.</source>
        <translation>Corvane 在沙箱中執行，使用沙箱允許的系統 Git。SSH 遠端儲存庫需要在設定中對 ~/.ssh 資料夾進行一次性授權；HTTPS 遠端儲存庫可以使用 AskPass。部分掛鉤、SSH 代理或 LFS 功能可能仍不可用；介面會停用這些功能或加以說明，而不會靜默失敗。</translation>
    </message>
    <message id="help.direct_updates_body">
        <source>Corvane is updated through your system's packages. When an update feed is configured, Check for Updates… and the automatic checks in Settings report new versions; installation waits for active Git operations before restarting.</source>
        <translation>Corvane 透過系統套件進行更新。設定了更新來源後，「檢查更新…」和設定中的自動檢查會報告新版本；安裝會等待正在進行的 Git 操作完成後再重新啟動。</translation>
    </message>
    <message id="help.updates_body">
        <source>Install updates through your system's packages. Corvane does not include an in-app update checker.</source>
        <translation>請透過系統套件安裝更新。Corvane 不含應用程式內更新檢查器。</translation>
    </message>
    <message id="git_runtime.direct_unavailable_description">
        <source>Corvane does not install Git. Install the git package with your system's package manager, then click Retry. This distribution discovers Git installations from your login shell.</source>
        <translation>Corvane 不會安裝 Git。請使用系統的套件管理員安裝 git 套件，然後按一下「重試」。此發行版會從你的登入 Shell 中尋找已安裝的 Git。</translation>
    </message>
    <message id="git_runtime.unavailable_description">
        <source>Corvane does not install Git. Install the git package with your system's package manager, then click Retry. Inside its sandbox the app uses the System Git it is allowed to run.</source>
        <translation>Corvane 不會安裝 Git。請使用系統的套件管理員安裝 git 套件，然後按一下「重試」。在沙箱中，應用程式會使用允許執行的系統 Git。</translation>
    </message>
    <message id="status.staging_file">
        <source>Staging %@...</source>
        <translation>正在暫存 %@...</translation>
    </message>
    <message id="status.staged_file">
        <source>Staged %@</source>
        <translation>已暫存 %@</translation>
    </message>
    <message id="status.unstaging_file">
        <source>Unstaging %@...</source>
        <translation>正在取消暫存 %@...</translation>
    </message>
    <message id="status.unstaged_file">
        <source>Unstaged %@</source>
        <translation>已取消暫存 %@</translation>
    </message>
    <message id="status.staged_hunk">
        <source>Staged hunk in %@</source>
        <translation>已暫存 %@ 中的區塊</translation>
    </message>
    <message id="status.unstaged_hunk">
        <source>Unstaged hunk in %@</source>
        <translation>已取消暫存 %@ 中的區塊</translation>
    </message>
    <message id="status.resolving_conflict">
        <source>Resolving %@...</source>
        <translation>正在解決 %@...</translation>
    </message>
    <message id="status.resolved_conflict">
        <source>Resolved %@</source>
        <translation>已解決 %@</translation>
    </message>
    <message id="status.created_commit">
        <source>Created commit %@</source>
        <translation>已建立提交 %@</translation>
    </message>
    <message id="status.cherry_picking">
        <source>Cherry-picking %@...</source>
        <translation>正在揀選 %@...</translation>
    </message>
    <message id="status.cherry_picked">
        <source>Cherry-picked %@</source>
        <translation>已揀選 %@</translation>
    </message>
    <message id="status.reverting_commit">
        <source>Reverting %@...</source>
        <translation>正在還原 %@...</translation>
    </message>
    <message id="status.reverted_commit">
        <source>Reverted %@</source>
        <translation>已還原 %@</translation>
    </message>
    <message id="status.resetting_to">
        <source>Resetting to %@...</source>
        <translation>正在重設到 %@...</translation>
    </message>
    <message id="status.reset_to">
        <source>Reset to %@</source>
        <translation>已重設到 %@</translation>
    </message>
    <message id="status.creating_branch">
        <source>Creating branch %@...</source>
        <translation>正在建立分支 %@...</translation>
    </message>
    <message id="status.created_branch">
        <source>Created branch %@</source>
        <translation>已建立分支 %@</translation>
    </message>
    <message id="status.renaming_branch">
        <source>Renaming branch %@...</source>
        <translation>正在重新命名分支 %@...</translation>
    </message>
    <message id="status.renamed_branch">
        <source>Renamed %1$@ to %2$@</source>
        <translation>已將 %1$@ 重新命名為 %2$@</translation>
    </message>
    <message id="status.deleting_branch">
        <source>Deleting branch %@...</source>
        <translation>正在刪除分支 %@...</translation>
    </message>
    <message id="status.deleted_branch">
        <source>Deleted branch %@</source>
        <translation>已刪除分支 %@</translation>
    </message>
    <message id="status.deleting_remote_branch">
        <source>Deleting remote branch %@...</source>
        <translation>正在刪除遠端分支 %@...</translation>
    </message>
    <message id="status.deleted_branch_and_remote">
        <source>Deleted branch %1$@ and remote %2$@</source>
        <translation>已刪除分支 %1$@ 和遠端分支 %2$@</translation>
    </message>
    <message id="status.switching_branch">
        <source>Switching to %@...</source>
        <translation>正在切換到 %@...</translation>
    </message>
    <message id="status.switched_branch">
        <source>Switched to %@</source>
        <translation>已切換到 %@</translation>
    </message>
    <message id="status.stashing_and_switching">
        <source>Stashing changes and switching to %@...</source>
        <translation>正在儲藏變更並切換到 %@...</translation>
    </message>
    <message id="status.stashed_and_switched">
        <source>Stashed changes and switched to %@</source>
        <translation>已儲藏變更並切換到 %@</translation>
    </message>
    <message id="status.auto_stashing_switching_reapplying">
        <source>Stashing changes, switching to %@, and reapplying...</source>
        <translation>正在儲藏變更、切換到 %@ 並重新套用...</translation>
    </message>
    <message id="status.auto_stash_switched_reapplied">
        <source>Switched to %@ and reapplied stashed changes</source>
        <translation>已切換到 %@ 並重新套用儲藏的變更</translation>
    </message>
    <message id="status.merging_branch">
        <source>Merging %@...</source>
        <translation>正在合併 %@...</translation>
    </message>
    <message id="status.merged_branch">
        <source>Merged %@</source>
        <translation>已合併 %@</translation>
    </message>
    <message id="status.rebasing_onto">
        <source>Rebasing onto %@...</source>
        <translation>正在重定基底到 %@...</translation>
    </message>
    <message id="status.rebased_onto">
        <source>Rebased onto %@</source>
        <translation>已重定基底到 %@</translation>
    </message>
    <message id="fast_forward.completed">
        <source>%@ fast-forwarded to the source branch</source>
        <translation>%@ 已快轉到來源分支</translation>
    </message>
    <message id="fast_forward.already_up_to_date">
        <source>%@ already contains the source commits; no fast-forward needed</source>
        <translation>%@ 已包含來源分支的提交，無需快轉</translation>
    </message>
    <message id="status.remote_selected">
        <source>Remote %@ selected</source>
        <translation>已選擇遠端儲存庫 %@</translation>
    </message>
    <message id="status.creating_remote">
        <source>Adding remote %@...</source>
        <translation>正在新增遠端儲存庫 %@...</translation>
    </message>
    <message id="status.created_remote">
        <source>Added remote %@</source>
        <translation>已新增遠端儲存庫 %@</translation>
    </message>
    <message id="status.updating_remote">
        <source>Updating remote %@...</source>
        <translation>正在更新遠端儲存庫 %@...</translation>
    </message>
    <message id="status.updated_remote">
        <source>Updated remote %@</source>
        <translation>已更新遠端儲存庫 %@</translation>
    </message>
    <message id="status.deleting_remote">
        <source>Deleting remote %@...</source>
        <translation>正在刪除遠端儲存庫 %@...</translation>
    </message>
    <message id="status.deleted_remote">
        <source>Deleted remote %@</source>
        <translation>已刪除遠端儲存庫 %@</translation>
    </message>
    <message id="status.tag_selected">
        <source>Tag %@ selected</source>
        <translation>已選擇標籤 %@</translation>
    </message>
    <message id="status.creating_tag">
        <source>Creating tag %@...</source>
        <translation>正在建立標籤 %@...</translation>
    </message>
    <message id="status.created_tag">
        <source>Created tag %@</source>
        <translation>已建立標籤 %@</translation>
    </message>
    <message id="status.checking_out_tag">
        <source>Checking out tag %@...</source>
        <translation>正在簽出標籤 %@...</translation>
    </message>
    <message id="status.checked_out_tag">
        <source>Checked out tag %@ in detached HEAD</source>
        <translation>已在分離的 HEAD 上簽出標籤 %@</translation>
    </message>
    <message id="status.deleting_tag">
        <source>Deleting local tag %@...</source>
        <translation>正在刪除本機標籤 %@...</translation>
    </message>
    <message id="status.deleted_tag">
        <source>Deleted local tag %@</source>
        <translation>已刪除本機標籤 %@</translation>
    </message>
    <message id="status.deleted_tag_and_remote">
        <source>Deleted tag %1$@ locally and from %2$@</source>
        <translation>已在本機和 %2$@ 上刪除標籤 %1$@</translation>
    </message>
    <message id="status.pushing_tag">
        <source>Pushing tag %1$@ to %2$@...</source>
        <translation>正在將標籤 %1$@ 推送到 %2$@...</translation>
    </message>
    <message id="status.pushed_tag">
        <source>Pushed tag %1$@ to %2$@</source>
        <translation>已將標籤 %1$@ 推送到 %2$@</translation>
    </message>
    <message id="status.stash_selected">
        <source>%@ selected</source>
        <translation>已選擇 %@</translation>
    </message>
    <message id="status.applying_stash">
        <source>Applying %@...</source>
        <translation>正在套用 %@...</translation>
    </message>
    <message id="status.applied_stash">
        <source>Applied %@</source>
        <translation>已套用 %@</translation>
    </message>
    <message id="status.popping_stash">
        <source>Applying and deleting %@...</source>
        <translation>正在套用並刪除 %@...</translation>
    </message>
    <message id="status.popped_stash">
        <source>Applied and deleted %@</source>
        <translation>已套用並刪除 %@</translation>
    </message>
    <message id="status.dropping_stash">
        <source>Dropping %@...</source>
        <translation>正在捨棄 %@...</translation>
    </message>
    <message id="status.dropped_stash">
        <source>Dropped %@</source>
        <translation>已捨棄 %@</translation>
    </message>
    <message id="status.creating_branch_from_stash">
        <source>Creating branch %@ from stash...</source>
        <translation>正在從儲藏建立分支 %@...</translation>
    </message>
    <message id="status.created_branch_from_stash">
        <source>Created branch %@ from stash</source>
        <translation>已從儲藏建立分支 %@</translation>
    </message>
    <message id="status.patch_saved">
        <source>Patch saved as %@</source>
        <translation>修補檔已儲存為 %@</translation>
    </message>
    <message id="ssh.sandbox_access_error">
        <source>Sandbox blocked SSH key access. Authorize your ~/.ssh folder in Settings (or click Authorize SSH Directory), or switch the remote to HTTPS. Details: %@</source>
        <translation>沙箱阻止了對 SSH 金鑰的存取。請在設定中授權你的 ~/.ssh 資料夾（或按一下「授權 SSH 目錄」），或將遠端儲存庫切換為 HTTPS。詳細資訊：%@</translation>
    </message>
    <message id="operation.requires_attention">
        <source>%@ requires attention</source>
        <translation>%@ 需要處理</translation>
    </message>
    <message id="status.continuing_operation">
        <source>Continuing %@...</source>
        <translation>正在繼續%@...</translation>
    </message>
    <message id="status.continued_operation">
        <source>%@ completed</source>
        <translation>%@已完成</translation>
    </message>
    <message id="status.skipping_operation">
        <source>Skipping current %@ step...</source>
        <translation>正在跳過目前%@步驟...</translation>
    </message>
    <message id="status.skipped_operation">
        <source>Skipped current %@ step</source>
        <translation>已跳過目前%@步驟</translation>
    </message>
    <message id="status.aborting_operation">
        <source>Aborting %@...</source>
        <translation>正在中止%@...</translation>
    </message>
    <message id="status.aborted_operation">
        <source>%@ aborted</source>
        <translation>%@已中止</translation>
    </message>
    <message id="status.launching_external_tool">
        <source>Launching %@...</source>
        <translation>正在啟動%@...</translation>
    </message>
    <message id="status.launched_external_tool">
        <source>Launched %@</source>
        <translation>已啟動%@</translation>
    </message>
    <message id="branch.switch_warning">
        <source>The working tree has changes. A normal switch to %@ keeps them when Git can do so safely. Force Switch permanently discards tracked staged and unstaged changes.</source>
        <translation>工作區有變更。正常切換到 %@ 時，如果 Git 能安全地保留這些變更，就會保留它們。「強制切換」會永久捨棄已追蹤檔案中已暫存和未暫存的變更。</translation>
    </message>
    <message id="branch.merge_into_current_warning">
        <source>Merge %@ into the current branch? Conflicts will stay open so you can resolve them in Corvane.</source>
        <translation>要將 %@ 合併到目前分支嗎？衝突會保留，以便你在 Corvane 中解決。</translation>
    </message>
    <message id="branch.rebase_onto_warning">
        <source>Rebase the current branch onto %@? Conflicts will stay open so you can resolve them in Corvane.</source>
        <translation>要將目前分支重定基底到 %@ 上嗎？衝突會保留，以便你在 Corvane 中解決。</translation>
    </message>
    <message id="branch.delete_remote_option">
        <source>Delete Remote Branch: %@</source>
        <translation>刪除遠端分支：%@</translation>
    </message>
    <message id="branch.name_exists">
        <source>Local branch %@ already exists. Choose another name or switch to the existing branch.</source>
        <translation>本機分支 %@ 已存在。請選擇其他名稱，或切換到現有分支。</translation>
    </message>
    <message id="tag.delete_warning">
        <source>Delete tag %@? By default, only the local tag is deleted. Select the remote option to also delete it from the chosen remote.</source>
        <translation>要刪除標籤 %@ 嗎？預設只刪除本機標籤。選擇遠端選項可同時從所選遠端儲存庫中刪除。</translation>
    </message>
    <message id="tag.delete_remote_warning">
        <source>Delete tag %1$@ from %2$@, then delete it locally. If it is already absent from every push destination, delete the local tag directly. Changed tags are protected; a remote failure keeps the local tag.</source>
        <translation>從 %2$@ 刪除標籤 %1$@，然後在本機刪除。如果所有推送目標中都已沒有該標籤，請直接刪除本機標籤。已變更的標籤受到保護；遠端刪除失敗時會保留本機標籤。</translation>
    </message>
    <message id="tag.checkout_warning">
        <source>Checking out %@ enters detached HEAD. The working tree has changes; a normal checkout keeps them only when Git can do so safely. Force Checkout permanently discards tracked staged and unstaged changes.</source>
        <translation>簽出 %@ 會進入分離的 HEAD 狀態。工作區有變更；只有在 Git 能安全保留時，正常簽出才會保留這些變更。「強制簽出」會永久捨棄已追蹤檔案中已暫存和未暫存的變更。</translation>
    </message>
    <message id="remote.delete_warning">
        <source>Delete remote %@? Its remote-tracking branches and repository configuration will be removed.</source>
        <translation>要刪除遠端儲存庫 %@ 嗎？其遠端追蹤分支和儲存庫設定將被移除。</translation>
    </message>
    <message id="stash.pop_warning">
        <source>Apply %@ to the working tree and remove it from the stash list? If conflicts occur, the stash is kept.</source>
        <translation>要將 %@ 套用到工作區並從儲藏清單中移除嗎？如果發生衝突，將保留該儲藏。</translation>
    </message>
    <message id="stash.drop_warning">
        <source>Permanently delete %@? This cannot be undone by Corvane.</source>
        <translation>要永久刪除 %@ 嗎？Corvane 無法復原此操作。</translation>
    </message>
    <message id="worktree.remove_warning">
        <source>Remove the worktree at %@? Use Force Remove only when it contains uncommitted changes you intend to discard.</source>
        <translation>要移除位於 %@ 的工作樹嗎？僅當其中包含你打算捨棄的未提交變更時，才使用「強制移除」。</translation>
    </message>
    <message id="library.delete_workspace_warning">
        <source>Delete workspace %@? Its repositories will become ungrouped. Repository records and files on disk are kept.</source>
        <translation>要刪除工作空間 %@ 嗎？其中的儲存庫將變為未分組。儲存庫記錄和磁碟上的檔案會保留。</translation>
    </message>
    <message id="change.renamed_from">
        <source>Renamed from %@</source>
        <translation>重新命名自 %@</translation>
    </message>
    <message id="command_palette.open_repository">
        <source>Open Repository: %@</source>
        <translation>開啟儲存庫：%@</translation>
    </message>
    <message id="diff.accessibility">
        <source>Diff for %@</source>
        <translation>%@ 的差異</translation>
    </message>
    <message id="diff.truncated">
        <source>Showing the first %@</source>
        <translation>僅顯示前 %@</translation>
    </message>
    <message id="commit.author_identity">
        <source>%1$@ &lt;%2$@&gt;</source>
        <translation>%1$@ &lt;%2$@&gt;</translation>
    </message>
    <message id="rebase.base">
        <source>Rebase commits after %1$@ · %2$@</source>
        <translation>重定基底 %1$@ · %2$@ 之後的提交</translation>
    </message>
    <message id="external.not_installed">
        <source>%@ (Not Installed)</source>
        <translation>%@（未安裝）</translation>
    </message>
    <message id="git_runtime.unavailable_detail">
        <source>Could not run Git at %1$@. %2$@</source>
        <translation>無法執行位於 %1$@ 的 Git。%2$@</translation>
    </message>
    <message id="git_runtime.incompatible_description">
        <source>Git %1$@ is installed. Corvane requires Git %2$@ or later.</source>
        <translation>已安裝 Git %1$@。Corvane 需要 Git %2$@ 或更高版本。</translation>
    </message>
    <message id="settings.file_set_aside">
        <source>%1$@ could not be read and was moved to %2$@. Corvane goes on without it.</source>
        <translation>無法讀取 %1$@，已將其移至 %2$@。Corvane 將在沒有它的情況下繼續執行。</translation>
    </message>
    <message id="settings.file_set_aside_title">
        <source>Settings File Set Aside</source>
        <translation>設定檔已移到一旁</translation>
    </message>
    <message id="branch.delete_warning">
        <source>%1$@ is %2$@ and %3$@. Deleting an unmerged or unpublished branch may permanently lose commits.</source>
        <translation>%1$@ %2$@，且%3$@。刪除未合併或未發布的分支可能會永久遺失提交。</translation>
    </message>
    <message id="branch.merged">
        <source>merged</source>
        <translation>已合併</translation>
    </message>
    <message id="branch.unmerged">
        <source>not merged</source>
        <translation>未合併</translation>
    </message>
    <message id="branch.has_upstream">
        <source>has an upstream</source>
        <translation>有上游分支</translation>
    </message>
    <message id="branch.no_upstream">
        <source>has no upstream</source>
        <translation>沒有上游分支</translation>
    </message>
    <message id="reflog.undo_warning">
        <source>Move HEAD back to %@? Corvane only enables this while the working tree is clean.</source>
        <translation>要將 HEAD 移回 %@ 嗎？僅當工作區乾淨時 Corvane 才會啟用此操作。</translation>
    </message>
    <message id="reflog.redo_warning">
        <source>Move HEAD forward to %@? Corvane only enables this while the working tree is clean.</source>
        <translation>要將 HEAD 向前移到 %@ 嗎？僅當工作區乾淨時 Corvane 才會啟用此操作。</translation>
    </message>
    <message id="changes.staged">
        <source>Staged Changes</source>
        <translation>已暫存的變更</translation>
    </message>
    <message id="changes.unstaged">
        <source>Unstaged Changes</source>
        <translation>未暫存的變更</translation>
    </message>
    <message id="changes.no_staged">
        <source>No staged changes</source>
        <translation>沒有已暫存的變更</translation>
    </message>
    <message id="changes.no_unstaged">
        <source>No unstaged changes</source>
        <translation>沒有未暫存的變更</translation>
    </message>
    <message id="changes.no_matches">
        <source>No matching changes</source>
        <translation>沒有符合的變更</translation>
    </message>
    <message id="changes.filter">
        <source>Filter files</source>
        <translation>篩選檔案</translation>
    </message>
    <message id="changes.display_mode">
        <source>File display mode</source>
        <translation>檔案顯示方式</translation>
    </message>
    <message id="change.conflict">
        <source>Conflict</source>
        <translation>衝突</translation>
    </message>
    <message id="change.added">
        <source>Added</source>
        <translation>已加入</translation>
    </message>
    <message id="change.deleted">
        <source>Deleted</source>
        <translation>已刪除</translation>
    </message>
    <message id="change.renamed">
        <source>Renamed</source>
        <translation>已重新命名</translation>
    </message>
    <message id="change.copied">
        <source>Copied</source>
        <translation>已複製</translation>
    </message>
    <message id="change.type_changed">
        <source>Type changed</source>
        <translation>類型已變更</translation>
    </message>
    <message id="change.modified">
        <source>Modified</source>
        <translation>已修改</translation>
    </message>
    <message id="commit.waiting_for_output">
        <source>Waiting for hooks or signing...</source>
        <translation>正在等待掛鉤或簽名...</translation>
    </message>
    <message id="commit.amend">
        <source>Amend Last Commit</source>
        <translation>修改上一次提交</translation>
    </message>
    <message id="commit.identity_missing">
        <source>Configure user.name and user.email</source>
        <translation>請設定 user.name 和 user.email</translation>
    </message>
    <message id="commit.configure_identity">
        <source>Configure Git Identity</source>
        <translation>設定 Git 身分</translation>
    </message>
    <message id="commit.configure_identity_hint">
        <source>Saved to this repository's local Git config (user.name / user.email).</source>
        <translation>儲存到此儲存庫的本機 Git 設定（user.name / user.email）。</translation>
    </message>
    <message id="commit.user_name">
        <source>user.name</source>
        <translation>user.name</translation>
    </message>
    <message id="commit.user_email">
        <source>user.email</source>
        <translation>user.email</translation>
    </message>
    <message id="commit.saving_identity">
        <source>Saving Git identity…</source>
        <translation>正在儲存 Git 身分…</translation>
    </message>
    <message id="commit.saved_identity">
        <source>Git identity saved</source>
        <translation>Git 身分已儲存</translation>
    </message>
    <message id="commit.save_identity_failed">
        <source>Couldn’t save Git identity</source>
        <translation>無法儲存 Git 身分</translation>
    </message>
    <message id="commit.sign_off">
        <source>Sign-off</source>
        <translation>簽署（Sign-off）</translation>
    </message>
    <message id="commit.skip_hooks">
        <source>Skip Hooks</source>
        <translation>跳過掛鉤</translation>
    </message>
    <message id="commit.push_after">
        <source>Push</source>
        <translation>推送</translation>
    </message>
    <message id="commit.push_after_help">
        <source>After a successful commit, start Push with the current upstream</source>
        <translation>提交成功後，向目前上游開始推送</translation>
    </message>
    <message id="discard.title">
        <source>Discard Changes?</source>
        <translation>要捨棄變更嗎？</translation>
    </message>
    <message id="file_discard.commit">
        <source>Commit…</source>
        <translation>提交…</translation>
    </message>
    <message id="file_discard.reset">
        <source>Reset…</source>
        <translation>重設…</translation>
    </message>
    <message id="file_discard.title">
        <source>Discard File Changes</source>
        <translation>捨棄檔案變更</translation>
    </message>
    <message id="file_discard.include_staged">
        <source>Include staged changes</source>
        <translation>包括已暫存的變更</translation>
    </message>
    <message id="file_discard.index_hint">
        <source>Restore selected files to the index version. Staged changes are preserved.</source>
        <translation>將所選檔案恢復為索引中的版本。已暫存的變更會保留。</translation>
    </message>
    <message id="file_discard.head_hint">
        <source>Restore selected files to HEAD, discarding both staged and unstaged changes. A rename also restores its original path.</source>
        <translation>將所選檔案恢復到 HEAD，同時捨棄已暫存和未暫存的變更。重新命名的檔案也會恢復其原路徑。</translation>
    </message>
    <message id="file_discard.delete_untracked">
        <source>Permanently delete the selected untracked files</source>
        <translation>永久刪除所選的未追蹤檔案</translation>
    </message>
    <message id="file_discard.select_all">
        <source>Select all visible files</source>
        <translation>選擇所有可見檔案</translation>
    </message>
    <message id="file_discard.no_files">
        <source>No files in this scope. Enable Include staged changes to select staged files.</source>
        <translation>此範圍內沒有檔案。啟用「包括已暫存的變更」可選擇已暫存的檔案。</translation>
    </message>
    <message id="file_discard.preparing">
        <source>Loading and checking file changes…</source>
        <translation>正在載入並檢查檔案變更…</translation>
    </message>
    <message id="file_discard.preview_hint">
        <source>Select a file to preview its changes.</source>
        <translation>選擇一個檔案以預覽其變更。</translation>
    </message>
    <message id="file_discard.stale">
        <source>Repository state changed. Reload the preview before discarding.</source>
        <translation>儲存庫狀態已變更。捨棄前請重新載入預覽。</translation>
    </message>
    <message id="file_discard.truncated">
        <source>The preview is incomplete. Load the remaining diff before confirming. Maximum 100 MiB.</source>
        <translation>預覽不完整。確認前請載入剩餘的差異。上限為 100 MiB。</translation>
    </message>
    <message id="file_discard.applying">
        <source>Discarding selected file changes…</source>
        <translation>正在捨棄所選檔案的變更…</translation>
    </message>
    <message id="file_discard.complete">
        <source>Selected file changes discarded.</source>
        <translation>已捨棄所選檔案的變更。</translation>
    </message>
    <message id="file_discard.no_text_diff">
        <source>No text differences in this comparison. Staged content or file metadata may still be affected.</source>
        <translation>此比較中沒有文字差異。已暫存的內容或檔案元資料仍可能受影響。</translation>
    </message>
    <message id="ignore.files">
        <source>Ignore Files…</source>
        <translation>忽略檔案…</translation>
    </message>
    <message id="ignore.title">
        <source>Ignore Preview</source>
        <translation>忽略預覽</translation>
    </message>
    <message id="ignore.rule">
        <source>Rule</source>
        <translation>規則</translation>
    </message>
    <message id="ignore.exact">
        <source>Exact Paths</source>
        <translation>精確路徑</translation>
    </message>
    <message id="ignore.extension">
        <source>Extensions</source>
        <translation>副檔名</translation>
    </message>
    <message id="ignore.directory">
        <source>Containing Directories</source>
        <translation>所在目錄</translation>
    </message>
    <message id="ignore.exact_hint">
        <source>Ignore only these paths, anchored to the repository root.</source>
        <translation>僅忽略這些路徑，以儲存庫根目錄為基準。</translation>
    </message>
    <message id="ignore.extension_hint">
        <source>Ignore untracked files with these extensions anywhere in this repository. Every selected file must have an extension.</source>
        <translation>在此儲存庫的任何位置忽略具有這些副檔名的未追蹤檔案。每個所選檔案都必須有副檔名。</translation>
    </message>
    <message id="ignore.directory_hint">
        <source>Ignore each selected file’s parent directory and its contents. Root-level files cannot use this rule.</source>
        <translation>忽略每個所選檔案的父目錄及其內容。根目錄下的檔案不能使用此規則。</translation>
    </message>
    <message id="ignore.write_hint">
        <source>Append to the root .gitignore without staging it. Existing content and tracked files are preserved.</source>
        <translation>追加到根目錄的 .gitignore 中，但不暫存它。現有內容和已追蹤檔案會保留。</translation>
    </message>
    <message id="ignore.preparing">
        <source>Preparing rules…</source>
        <translation>正在準備規則…</translation>
    </message>
    <message id="ignore.confirm">
        <source>Write Rules</source>
        <translation>寫入規則</translation>
    </message>
    <message id="ignore.writing">
        <source>Writing ignore rules…</source>
        <translation>正在寫入忽略規則…</translation>
    </message>
    <message id="ignore.written">
        <source>Ignore rules written to .gitignore.</source>
        <translation>忽略規則已寫入 .gitignore。</translation>
    </message>
    <message id="ignore.stale">
        <source>The repository, selected files or .gitignore changed. Prepare the rules again.</source>
        <translation>儲存庫、所選檔案或 .gitignore 已變更。請重新準備規則。</translation>
    </message>
    <message id="ignore.refresh_failed">
        <source>Rules were written, but refreshing failed. Retry only reloads repository state.</source>
        <translation>規則已寫入，但重新整理失敗。「重試」只會重新載入儲存庫狀態。</translation>
    </message>
    <message id="ignore.verification">
        <source>Rules were written, but an external change or a higher-precedence rule prevented verification. Inspect .gitignore and any nested rules.</source>
        <translation>規則已寫入，但外部變更或優先順序更高的規則導致無法驗證。請檢查 .gitignore 及所有巢狀規則。</translation>
    </message>
    <message id="ignore.hide_untracked">
        <source>Hide Untracked Files</source>
        <translation>隱藏未追蹤檔案</translation>
    </message>
    <message id="ignore.visibility">
        <source>File Visibility</source>
        <translation>檔案可見性</translation>
    </message>
    <message id="diff.line_gutter">
        <source>Line selection. Use Up and Down to move, Shift to extend, Escape to clear.</source>
        <translation>行選擇。使用上下方向鍵移動，按 Shift 擴大選取，按 Esc 清除。</translation>
    </message>
    <message id="diff.whole_line_hint">
        <source>Actions affect the outlined whole lines; Copy keeps your text selection.</source>
        <translation>操作作用於帶輪廓的整行；「複製」會保留你的文字選擇。</translation>
    </message>
    <message id="diff.line_unavailable">
        <source>Line actions require a loaded, ordinary text modification with Ignore Whitespace off.</source>
        <translation>行操作需要已載入的普通文字修改，且「忽略空白」處於關閉狀態。</translation>
    </message>
    <message id="diff.repository_filter">
        <source>Hunks and lines of this file cannot be staged or discarded because the repository's own filter converts it. Stage or discard the whole file.</source>
        <translation>此檔案由儲存庫自己的過濾器轉換，因此無法暫存或捨棄其中的區塊和行。請暫存或捨棄整個檔案。</translation>
    </message>
    <message id="diff.copy_code">
        <source>Copy Code</source>
        <translation>複製程式碼</translation>
    </message>
    <message id="diff.apply_lines">
        <source>Stage / Unstage Selected Lines</source>
        <translation>暫存 / 取消暫存所選行</translation>
    </message>
    <message id="diff.discard_lines_preview">
        <source>Discard Selected Line Changes…</source>
        <translation>捨棄所選行的變更…</translation>
    </message>
    <message id="diff.hunk_actions">
        <source>Hunk Actions</source>
        <translation>區塊操作</translation>
    </message>
    <message id="diff.single_hunk">
        <source>Select changed lines within one hunk.</source>
        <translation>請在同一個區塊內選擇已變更的行。</translation>
    </message>
    <message id="diff.discard_preview_title">
        <source>Discard Preview</source>
        <translation>捨棄預覽</translation>
    </message>
    <message id="diff.discard_preview_before">
        <source>Current Working Tree</source>
        <translation>目前工作區</translation>
    </message>
    <message id="diff.discard_preview_after">
        <source>Working Tree After Discard</source>
        <translation>捨棄後的工作區</translation>
    </message>
    <message id="diff.discard_preview_preparing">
        <source>Preparing and checking the result…</source>
        <translation>正在準備並檢查結果…</translation>
    </message>
    <message id="diff.discard_preview_confirm">
        <source>Confirm Discard</source>
        <translation>確認捨棄</translation>
    </message>
    <message id="diff.discard_preview_scope">
        <source>Only the selected changes will be discarded. Staged content and other changes are preserved. Unchanged regions may be omitted.</source>
        <translation>只會捨棄所選的變更。已暫存的內容和其他變更會保留。未變更的區域可能會省略。</translation>
    </message>
    <message id="diff.discard_preview_stale">
        <source>The file, index or selection changed. Refresh and select the changes again.</source>
        <translation>檔案、索引或選擇已變更。請重新整理後重新選擇變更。</translation>
    </message>
    <message id="diff.discard_preview_refresh_failed">
        <source>Discard completed, but refreshing failed. Retry only reloads the repository state.</source>
        <translation>捨棄已完成，但重新整理失敗。「重試」只會重新載入儲存庫狀態。</translation>
    </message>
    <message id="diff.discard_preview_verification">
        <source>Git applied the discard, but an external change prevented result verification. Refresh and inspect the file; do not repeat the discard.</source>
        <translation>Git 已執行捨棄，但外部變更導致無法驗證結果。請重新整理並檢查該檔案；不要重複捨棄。</translation>
    </message>
    <message id="diff.copy_old_code">
        <source>Copy Old Side Code</source>
        <translation>複製舊版本程式碼</translation>
    </message>
    <message id="diff.copy_new_code">
        <source>Copy New Side Code</source>
        <translation>複製新版本程式碼</translation>
    </message>
    <message id="diff.layout">
        <source>Diff Layout</source>
        <translation>差異佈局</translation>
    </message>
    <message id="diff.side_by_side">
        <source>Side by Side</source>
        <translation>並排</translation>
    </message>
    <message id="diff.image_comparison">
        <source>Image Comparison</source>
        <translation>影像比較</translation>
    </message>
    <message id="diff.overlay">
        <source>Overlay</source>
        <translation>疊加</translation>
    </message>
    <message id="diff.overlay_opacity">
        <source>Overlay Opacity</source>
        <translation>疊加不透明度</translation>
    </message>
    <message id="diff.before">
        <source>Before</source>
        <translation>之前</translation>
    </message>
    <message id="diff.after">
        <source>After</source>
        <translation>之後</translation>
    </message>
    <message id="diff.image_missing">
        <source>No image in this revision</source>
        <translation>此修訂中沒有影像</translation>
    </message>
    <message id="diff.loading">
        <source>Loading diff...</source>
        <translation>正在載入差異...</translation>
    </message>
    <message id="diff.no_text_title">
        <source>No Text Diff</source>
        <translation>沒有文字差異</translation>
    </message>
    <message id="diff.no_text_description">
        <source>The selected file has no displayable text changes.</source>
        <translation>所選檔案沒有可顯示的文字變更。</translation>
    </message>
    <message id="diff.select_title">
        <source>Select a Change</source>
        <translation>選擇一項變更</translation>
    </message>
    <message id="diff.select_description">
        <source>Choose a staged or unstaged file to inspect its diff.</source>
        <translation>選擇一個已暫存或未暫存的檔案以檢視其差異。</translation>
    </message>
    <message id="diff.staged_badge">
        <source>STAGED</source>
        <translation>已暫存</translation>
    </message>
    <message id="diff.unstaged_badge">
        <source>UNSTAGED</source>
        <translation>未暫存</translation>
    </message>
    <message id="diff.title">
        <source>Diff</source>
        <translation>差異</translation>
    </message>
    <message id="diff.previous_hunk_help">
        <source>Previous Hunk (Alt+↑)</source>
        <translation>上一個區塊（Alt+↑）</translation>
    </message>
    <message id="diff.next_hunk_help">
        <source>Next Hunk (Alt+↓)</source>
        <translation>下一個區塊（Alt+↓）</translation>
    </message>
    <message id="diff.cancel_loading">
        <source>Cancel Diff Loading</source>
        <translation>取消載入差異</translation>
    </message>
    <message id="diff.context_lines">
        <source>Context</source>
        <translation>上下文</translation>
    </message>
    <message id="diff.load_failed">
        <source>Diff Load Failed</source>
        <translation>差異載入失敗</translation>
    </message>
    <message id="diff.ignore_whitespace">
        <source>Ignore Whitespace</source>
        <translation>忽略空白</translation>
    </message>
    <message id="diff.next_match">
        <source>Next Match</source>
        <translation>下一個符合</translation>
    </message>
    <message id="diff.no_matches">
        <source>No matches</source>
        <translation>沒有符合項目</translation>
    </message>
    <message id="diff.previous_match">
        <source>Previous Match</source>
        <translation>上一個符合</translation>
    </message>
    <message id="diff.search">
        <source>Search diff</source>
        <translation>搜尋差異</translation>
    </message>
    <message id="diff.wrap_lines">
        <source>Wrap Lines</source>
        <translation>自動換行</translation>
    </message>
    <message id="diff.loading_cancelled">
        <source>Diff Loading Cancelled</source>
        <translation>已取消載入差異</translation>
    </message>
    <message id="diff.loading_cancelled_description">
        <source>Reload the selected file to try again.</source>
        <translation>重新載入所選檔案以重試。</translation>
    </message>
    <message id="diff.maximum_reached">
        <source>100 MB limit reached</source>
        <translation>已達到 100 MB 上限</translation>
    </message>
    <message id="diff.limit_reached">
        <source>%@ limit reached</source>
        <translation>已達到 %@ 上限</translation>
    </message>
    <message id="patch.clipboard">
        <source>Clipboard</source>
        <translation>剪貼簿</translation>
    </message>
    <message id="patch.index">
        <source>Index</source>
        <translation>索引</translation>
    </message>
    <message id="patch.actions">
        <source>Patch Actions</source>
        <translation>修補檔操作</translation>
    </message>
    <message id="patch.save">
        <source>Save as Patch</source>
        <translation>另存為修補檔</translation>
    </message>
    <message id="patch.copy">
        <source>Copy as Patch</source>
        <translation>複製為修補檔</translation>
    </message>
    <message id="patch.save_hunk">
        <source>Save Hunk as Patch</source>
        <translation>將區塊另存為修補檔</translation>
    </message>
    <message id="patch.copy_hunk">
        <source>Copy Hunk as Patch</source>
        <translation>將區塊複製為修補檔</translation>
    </message>
    <message id="patch.apply">
        <source>Apply Patch</source>
        <translation>套用修補檔</translation>
    </message>
    <message id="patch.apply_file">
        <source>Apply Patch from File</source>
        <translation>從檔案套用修補檔</translation>
    </message>
    <message id="patch.apply_clipboard">
        <source>Apply Patch from Clipboard</source>
        <translation>從剪貼簿套用修補檔</translation>
    </message>
    <message id="patch.target">
        <source>Target</source>
        <translation>目標</translation>
    </message>
    <message id="patch.reverse">
        <source>Reverse</source>
        <translation>反向</translation>
    </message>
    <message id="patch.three_way">
        <source>3-Way</source>
        <translation>三方合併</translation>
    </message>
    <message id="patch.three_way_index">
        <source>3-Way applies to both the working tree and index.</source>
        <translation>三方合併會同時套用到工作區和索引。</translation>
    </message>
    <message id="patch.checking">
        <source>Checking Patch...</source>
        <translation>正在檢查修補檔...</translation>
    </message>
    <message id="patch.cancel_check">
        <source>Cancel Check</source>
        <translation>取消檢查</translation>
    </message>
    <message id="patch.check_failed">
        <source>Patch Check Failed</source>
        <translation>修補檔檢查失敗</translation>
    </message>
    <message id="patch.recheck">
        <source>Check Again</source>
        <translation>重新檢查</translation>
    </message>
    <message id="patch.can_apply">
        <source>Patch can be applied</source>
        <translation>修補檔可以套用</translation>
    </message>
    <message id="patch.cannot_apply">
        <source>Patch cannot be applied</source>
        <translation>修補檔無法套用</translation>
    </message>
    <message id="patch.not_checked">
        <source>Patch has not been checked</source>
        <translation>尚未檢查修補檔</translation>
    </message>
    <message id="patch.applying_no_cancel">
        <source>Applying Patch cannot be cancelled</source>
        <translation>套用修補檔無法取消</translation>
    </message>
    <message id="patch.clipboard_empty">
        <source>The clipboard does not contain Patch text.</source>
        <translation>剪貼簿中沒有修補檔文字。</translation>
    </message>
    <message id="patch.too_large">
        <source>Patch exceeds the 100 MiB limit.</source>
        <translation>修補檔超過 100 MiB 上限。</translation>
    </message>
    <message id="conflict.title">
        <source>Conflicts</source>
        <translation>衝突</translation>
    </message>
    <message id="conflict.resolve">
        <source>Resolve</source>
        <translation>解決</translation>
    </message>
    <message id="conflict.accept_ours">
        <source>Accept Ours</source>
        <translation>接受我方</translation>
    </message>
    <message id="conflict.accept_theirs">
        <source>Accept Theirs</source>
        <translation>接受對方</translation>
    </message>
    <message id="conflict.accept_both">
        <source>Accept Both</source>
        <translation>接受雙方</translation>
    </message>
    <message id="conflict.mark_resolved">
        <source>Mark Resolved</source>
        <translation>標記為已解決</translation>
    </message>
    <message id="conflict.view">
        <source>View Conflicts</source>
        <translation>檢視衝突</translation>
    </message>
    <message id="conflict.all_resolved">
        <source>All Conflicts Resolved</source>
        <translation>所有衝突均已解決</translation>
    </message>
    <message id="conflict.all_resolved_description">
        <source>Continue the operation to finish, or abort to restore its original state.</source>
        <translation>繼續該操作以完成，或中止以恢復其原始狀態。</translation>
    </message>
    <message id="conflict.rebase_side_semantics">
        <source>During a rebase, Ours is the target branch and Theirs is the commit being replayed.</source>
        <translation>重定基底期間，「我方」是目標分支，「對方」是正在重放的提交。</translation>
    </message>
    <message id="conflict.editor.edit">
        <source>Edit Conflict</source>
        <translation>編輯衝突</translation>
    </message>
    <message id="conflict.editor.title">
        <source>Conflict Editor</source>
        <translation>衝突編輯器</translation>
    </message>
    <message id="conflict.editor.base">
        <source>Base</source>
        <translation>共同祖先</translation>
    </message>
    <message id="conflict.editor.ours">
        <source>Ours</source>
        <translation>我方</translation>
    </message>
    <message id="conflict.editor.theirs">
        <source>Theirs</source>
        <translation>對方</translation>
    </message>
    <message id="conflict.editor.result">
        <source>Result</source>
        <translation>結果</translation>
    </message>
    <message id="conflict.editor.target_ours">
        <source>Target Branch (Ours)</source>
        <translation>目標分支（我方）</translation>
    </message>
    <message id="conflict.editor.replayed_theirs">
        <source>Replayed Commit (Theirs)</source>
        <translation>重放的提交（對方）</translation>
    </message>
    <message id="conflict.editor.use_ours">
        <source>Use Ours</source>
        <translation>使用我方</translation>
    </message>
    <message id="conflict.editor.use_theirs">
        <source>Use Theirs</source>
        <translation>使用對方</translation>
    </message>
    <message id="conflict.editor.save_resolved">
        <source>Save &amp; Mark Resolved</source>
        <translation>儲存並標記為已解決</translation>
    </message>
    <message id="conflict.editor.loading">
        <source>Loading conflict...</source>
        <translation>正在載入衝突...</translation>
    </message>
    <message id="conflict.editor.load_failed">
        <source>Unable to Load Conflict</source>
        <translation>無法載入衝突</translation>
    </message>
    <message id="conflict.editor.unavailable">
        <source>Built-In Editor Unavailable</source>
        <translation>內建編輯器不可用</translation>
    </message>
    <message id="conflict.editor.side_missing">
        <source>Not present</source>
        <translation>不存在</translation>
    </message>
    <message id="conflict.editor.previous">
        <source>Previous Conflict</source>
        <translation>上一個衝突</translation>
    </message>
    <message id="conflict.editor.next">
        <source>Next Conflict</source>
        <translation>下一個衝突</translation>
    </message>
    <message id="conflict.editor.unsaved">
        <source>Unsaved Changes</source>
        <translation>未儲存的變更</translation>
    </message>
    <message id="conflict.editor.reload">
        <source>Reload</source>
        <translation>重新載入</translation>
    </message>
    <message id="conflict.edited_since_written">
        <source>This file was edited after Git wrote the conflict. Accepting a whole version replaces those edits.</source>
        <translation>此檔案在 Git 寫入衝突後已被編輯。接受整個版本將取代這些編輯。</translation>
    </message>
    <message id="conflict.markers_remain">
        <source>This file still contains conflict markers. Mark it resolved anyway?</source>
        <translation>此檔案仍包含衝突標記。仍要標記為已解決嗎？</translation>
    </message>
    <message id="operation.continue">
        <source>Continue</source>
        <translation>繼續</translation>
    </message>
    <message id="operation.skip">
        <source>Skip</source>
        <translation>跳過</translation>
    </message>
    <message id="operation.abort">
        <source>Abort</source>
        <translation>中止</translation>
    </message>
    <message id="operation.abort_title">
        <source>Abort In-Progress Operation?</source>
        <translation>要中止進行中的操作嗎？</translation>
    </message>
    <message id="operation.abort_warning">
        <source>Git will restore the repository to the state before this operation began.</source>
        <translation>Git 會將儲存庫恢復到此操作開始之前的狀態。</translation>
    </message>
    <message id="rebase.interactive">
        <source>Interactive Rebase</source>
        <translation>互動式重定基底</translation>
    </message>
    <message id="rebase.start">
        <source>Start Rebase</source>
        <translation>開始重定基底</translation>
    </message>
    <message id="rebase.action">
        <source>Action</source>
        <translation>操作</translation>
    </message>
    <message id="rebase.new_message">
        <source>New Commit Message</source>
        <translation>新的提交說明</translation>
    </message>
    <message id="rebase.move_up">
        <source>Move Commit Up</source>
        <translation>上移提交</translation>
    </message>
    <message id="rebase.move_down">
        <source>Move Commit Down</source>
        <translation>下移提交</translation>
    </message>
    <message id="rebase.merge_unsupported">
        <source>This rebase plan contains a merge commit. Merge-preserving rebase is not supported.</source>
        <translation>此重定基底計畫包含合併提交。不支援保留合併的重定基底。</translation>
    </message>
    <message id="history.cherry_pick">
        <source>Cherry-pick</source>
        <translation>揀選</translation>
    </message>
    <message id="history.revert">
        <source>Revert Commit</source>
        <translation>還原提交</translation>
    </message>
    <message id="history.reset">
        <source>Reset</source>
        <translation>重設</translation>
    </message>
    <message id="history.reset_mode">
        <source>Reset Mode</source>
        <translation>重設模式</translation>
    </message>
    <message id="history.reset_soft">
        <source>Soft</source>
        <translation>軟重設</translation>
    </message>
    <message id="history.reset_mixed">
        <source>Mixed</source>
        <translation>混合重設</translation>
    </message>
    <message id="history.reset_hard">
        <source>Hard</source>
        <translation>硬重設</translation>
    </message>
    <message id="history.reset_soft_description">
        <source>Move HEAD while preserving the index and working tree.</source>
        <translation>移動 HEAD，同時保留索引和工作區。</translation>
    </message>
    <message id="history.reset_mixed_description">
        <source>Move HEAD and reset the index while preserving working tree files.</source>
        <translation>移動 HEAD 並重設索引，同時保留工作區中的檔案。</translation>
    </message>
    <message id="history.reset_hard_description">
        <source>Move HEAD and permanently overwrite tracked index and working tree changes.</source>
        <translation>移動 HEAD，並永久覆蓋已追蹤的索引和工作區變更。</translation>
    </message>
    <message id="history.mainline_parent">
        <source>Mainline Parent</source>
        <translation>主線父提交</translation>
    </message>
    <message id="history.more_actions">
        <source>More Commit Actions</source>
        <translation>更多提交操作</translation>
    </message>
    <message id="history.search">
        <source>Search Commits</source>
        <translation>搜尋提交</translation>
    </message>
    <message id="history.commit_search_help">
        <source>Search commit titles, author names/emails, hashes and reference labels according to the selected field. The path filter below limits results to commits that changed matching files or folders. Both conditions apply together.</source>
        <translation>根據所選欄位搜尋提交標題、作者姓名/電子郵件、雜湊和參照標籤。下方的路徑篩選條件將結果限制為變更了符合檔案或資料夾的提交。兩個條件同時生效。</translation>
    </message>
    <message id="history.search_field">
        <source>Search Field</source>
        <translation>搜尋欄位</translation>
    </message>
    <message id="history.search_all">
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message id="history.commit_message">
        <source>Message</source>
        <translation>說明</translation>
    </message>
    <message id="history.hash">
        <source>Hash</source>
        <translation>雜湊</translation>
    </message>
    <message id="history.clear_filters">
        <source>Clear Filters</source>
        <translation>清除篩選條件</translation>
    </message>
    <message id="history.path">
        <source>Path</source>
        <translation>路徑</translation>
    </message>
    <message id="history.path_scope">
        <source>Changed paths</source>
        <translation>變更的路徑</translation>
    </message>
    <message id="history.path_filter_placeholder">
        <source>Filter by file or folder path (e.g. src/)</source>
        <translation>按檔案或資料夾路徑篩選（例如 src/）</translation>
    </message>
    <message id="history.path_match">
        <source>Path Matching</source>
        <translation>路徑比對</translation>
    </message>
    <message id="history.path_ignore_case">
        <source>Ignore Case</source>
        <translation>忽略大小寫</translation>
    </message>
    <message id="history.path_follow">
        <source>Follow Renames</source>
        <translation>跟隨重新命名</translation>
    </message>
    <message id="history.path_follow_hint">
        <source>Requires one exact file path, case-sensitive, on one branch or reference.</source>
        <translation>需要在一個分支或參照上使用一個精確且區分大小寫的檔案路徑。</translation>
    </message>
    <message id="history.path_help">
        <source>Paths are relative to the repository root. Separate alternatives with semicolons; use double quotes for paths containing semicolons or leading/trailing spaces. Spaces inside names are kept. Path conditions are combined with the text, reference and date filters. Glob: * matches within a directory; ** spans directories. Follow Renames requires one exact, case-sensitive file on one reference.</source>
        <translation>路徑相對於儲存庫根目錄。用分號分隔多個候選項；路徑中包含分號或首尾空格時請使用雙引號。名稱中的空格會保留。路徑條件會與文字、參照和日期篩選條件組合使用。萬用字元模式：* 在單一目錄內比對；** 可跨越多級目錄。「跟隨重新命名」要求在一個參照上使用一個精確且區分大小寫的檔案。</translation>
    </message>
    <message id="history.reference">
        <source>Reference</source>
        <translation>參照</translation>
    </message>
    <message id="history.all_branches">
        <source>All Branches</source>
        <translation>所有分支</translation>
    </message>
    <message id="history.since">
        <source>Since</source>
        <translation>起始日期</translation>
    </message>
    <message id="history.until">
        <source>Until</source>
        <translation>截止日期</translation>
    </message>
    <message id="history.refresh">
        <source>Refresh History</source>
        <translation>重新整理歷史</translation>
    </message>
    <message id="history.copy_hash">
        <source>Copy Commit Hash</source>
        <translation>複製提交雜湊</translation>
    </message>
    <message id="history.cancel_loading">
        <source>Cancel History Loading</source>
        <translation>取消載入歷史</translation>
    </message>
    <message id="history.close_diff">
        <source>Close Commit Diff</source>
        <translation>關閉提交差異</translation>
    </message>
    <message id="history.column_graph">
        <source>Graph</source>
        <translation>圖形</translation>
    </message>
    <message id="history.column_description">
        <source>Description</source>
        <translation>描述</translation>
    </message>
    <message id="history.column_commit">
        <source>Commit</source>
        <translation>提交</translation>
    </message>
    <message id="history.column_author">
        <source>Author</source>
        <translation>作者</translation>
    </message>
    <message id="history.column_date">
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message id="history.loading">
        <source>Loading history...</source>
        <translation>正在載入歷史...</translation>
    </message>
    <message id="history.loading_commit">
        <source>Loading commit...</source>
        <translation>正在載入提交...</translation>
    </message>
    <message id="history.loading_diff">
        <source>Loading commit diff...</source>
        <translation>正在載入提交差異...</translation>
    </message>
    <message id="history.loading_cancelled">
        <source>History Loading Cancelled</source>
        <translation>已取消載入歷史</translation>
    </message>
    <message id="history.loading_cancelled_description">
        <source>Reload history to start again from the current HEAD.</source>
        <translation>重新載入歷史，從目前 HEAD 重新開始。</translation>
    </message>
    <message id="history.loading_more">
        <source>Loading more commits...</source>
        <translation>正在載入更多提交...</translation>
    </message>
    <message id="history.load_more">
        <source>Load More</source>
        <translation>載入更多</translation>
    </message>
    <message id="history.load_failed">
        <source>Unable to Load History</source>
        <translation>無法載入歷史</translation>
    </message>
    <message id="history.detail_load_failed">
        <source>Unable to Load Commit</source>
        <translation>無法載入提交</translation>
    </message>
    <message id="history.diff_load_failed">
        <source>Unable to Load Commit Diff</source>
        <translation>無法載入提交差異</translation>
    </message>
    <message id="history.no_commits">
        <source>No Commits</source>
        <translation>沒有提交</translation>
    </message>
    <message id="history.no_commits_description">
        <source>The current branch does not contain any commits.</source>
        <translation>目前分支不包含任何提交。</translation>
    </message>
    <message id="history.merge_commit">
        <source>Merge Commit</source>
        <translation>合併提交</translation>
    </message>
    <message id="history.collapse_merge">
        <source>Collapse Merged Branch</source>
        <translation>摺疊合併的分支</translation>
    </message>
    <message id="history.collapse_blocked_references">
        <source>This merged branch contains a referenced commit and must remain visible.</source>
        <translation>此合併的分支包含被參照的提交，必須保持可見。</translation>
    </message>
    <message id="history.collapse_blocked_limit">
        <source>This merged branch exceeds the safe collapse limits.</source>
        <translation>此合併的分支超出了安全摺疊的限制。</translation>
    </message>
    <message id="history.collapse_filter_unavailable">
        <source>Clear text, path, and date filters to collapse merged branches.</source>
        <translation>請清除文字、路徑和日期篩選條件以摺疊合併的分支。</translation>
    </message>
    <message id="history.select_commit">
        <source>Select a Commit</source>
        <translation>選擇一個提交</translation>
    </message>
    <message id="history.select_commit_description">
        <source>Choose a commit to inspect its metadata and changed files.</source>
        <translation>選擇一個提交以檢視其元資料和變更的檔案。</translation>
    </message>
    <message id="history.select_file">
        <source>Select a Changed File</source>
        <translation>選擇一個變更的檔案</translation>
    </message>
    <message id="history.select_file_description">
        <source>Choose a file above to inspect its changes in this commit.</source>
        <translation>選擇上方的一個檔案以檢視其在此提交中的變更。</translation>
    </message>
    <message id="history.author">
        <source>Author</source>
        <translation>作者</translation>
    </message>
    <message id="history.authored">
        <source>Authored</source>
        <translation>創作時間</translation>
    </message>
    <message id="history.committer">
        <source>Committer</source>
        <translation>提交者</translation>
    </message>
    <message id="history.committed">
        <source>Committed</source>
        <translation>提交時間</translation>
    </message>
    <message id="history.parents">
        <source>Parents</source>
        <translation>父提交</translation>
    </message>
    <message id="history.none">
        <source>None</source>
        <translation>無</translation>
    </message>
    <message id="history.binary">
        <source>Binary</source>
        <translation>二進位</translation>
    </message>
    <message id="reflog.all_references">
        <source>All References</source>
        <translation>所有參照</translation>
    </message>
    <message id="reflog.search_loaded">
        <source>Search loaded events</source>
        <translation>搜尋已載入的事件</translation>
    </message>
    <message id="reflog.recover_branch">
        <source>Recover as New Branch…</source>
        <translation>恢復為新分支…</translation>
    </message>
    <message id="reflog.recovery_hint">
        <source>Create a new branch at this fixed commit. Your current branch, staged changes and working files stay unchanged. Expired or removed objects cannot be recovered.</source>
        <translation>在此固定提交處建立新分支。你目前的分支、已暫存的變更和工作檔案保持不變。已過期或已刪除的物件無法恢復。</translation>
    </message>
    <message id="reflog.recovery_created">
        <source>Recovery branch created. Your working tree is unchanged.</source>
        <translation>已建立恢復分支。你的工作區未被變更。</translation>
    </message>
    <message id="reflog.loaded_hint">
        <source>Search covers loaded events only, up to 500. Reflogs are local and expire according to Git settings.</source>
        <translation>搜尋僅覆蓋已載入的事件，最多 500 條。參照日誌儲存在本機，並按 Git 設定過期。</translation>
    </message>
    <message id="reflog.title">
        <source>Undo / Redo</source>
        <translation>復原 / 重做</translation>
    </message>
    <message id="reflog.empty">
        <source>No reflog entries</source>
        <translation>沒有參照日誌項目</translation>
    </message>
    <message id="reflog.undo_unavailable">
        <source>Undo is not available: %@</source>
        <translation>復原無法使用：%@</translation>
    </message>
    <message id="reflog.redo_unavailable">
        <source>Redo is not available: %@</source>
        <translation>重做無法使用：%@</translation>
    </message>
    <message id="reflog.refusal.operation_in_progress">
        <source>an operation is in progress. Finish or abort it first.</source>
        <translation>有操作正在進行。請先完成或中止它。</translation>
    </message>
    <message id="reflog.refusal.untracked_files">
        <source>the working tree has untracked files, which moving the branch could overwrite. Move them away or remove them first.</source>
        <translation>工作區有未追蹤的檔案，移動分支可能會覆寫它們。請先將它們移走或刪除。</translation>
    </message>
    <message id="reflog.refusal.local_changes">
        <source>the working tree has changes. Commit or stash them first.</source>
        <translation>工作區有變更。請先提交或儲藏它們。</translation>
    </message>
    <message id="reflog.refusal.no_earlier_position">
        <source>the reflog holds no earlier position of this branch.</source>
        <translation>參照日誌中沒有此分支更早的位置。</translation>
    </message>
    <message id="reflog.refusal.switched_branches">
        <source>HEAD's last event was a switch between branches, and undo would move this branch to the other branch's commit.</source>
        <translation>HEAD 的上一個事件是分支切換，復原會將此分支移到另一個分支的提交。</translation>
    </message>
    <message id="reflog.refusal.not_a_branch_move">
        <source>HEAD's last event, such as a stash, did not move this branch, and undo never moves a branch past an event it does not undo.</source>
        <translation>HEAD 的上一個事件（例如儲藏）沒有移動此分支，而復原絕不會讓分支越過它無法復原的事件。</translation>
    </message>
    <message id="reflog.refusal.nothing_to_redo">
        <source>there is no undo to redo.</source>
        <translation>沒有可重做的復原。</translation>
    </message>
    <message id="reflog.refusal.moved_since_undo">
        <source>HEAD moved after the undo.</source>
        <translation>復原之後 HEAD 已移動。</translation>
    </message>
    <message id="reflog.refusal.other_branch">
        <source>the undo moved another branch.</source>
        <translation>復原移動的是另一個分支。</translation>
    </message>
    <message id="commit_tree.browse">
        <source>Browse Files</source>
        <translation>瀏覽檔案</translation>
    </message>
    <message id="commit_tree.files">
        <source>Repository Files</source>
        <translation>儲存庫檔案</translation>
    </message>
    <message id="commit_tree.preview">
        <source>Preview</source>
        <translation>預覽</translation>
    </message>
    <message id="commit_tree.parent_diff">
        <source>Parent Diff</source>
        <translation>與父提交的差異</translation>
    </message>
    <message id="commit_tree.loading">
        <source>Loading snapshot…</source>
        <translation>正在載入快照…</translation>
    </message>
    <message id="commit_tree.snapshot">
        <source>Read-only snapshot at this commit. Expand folders to load their contents.</source>
        <translation>此提交處的唯讀快照。展開資料夾以載入其內容。</translation>
    </message>
    <message id="commit_tree.select">
        <source>Select a File</source>
        <translation>選擇一個檔案</translation>
    </message>
    <message id="commit_tree.select_hint">
        <source>Browse all files at this commit, including unchanged files.</source>
        <translation>瀏覽此提交處的所有檔案，包括未變更的檔案。</translation>
    </message>
    <message id="commit_tree.directory">
        <source>Directory</source>
        <translation>目錄</translation>
    </message>
    <message id="commit_tree.directory_hint">
        <source>Expand this folder to browse files, or open its File History.</source>
        <translation>展開此資料夾以瀏覽檔案，或開啟其檔案歷史。</translation>
    </message>
    <message id="commit_tree.submodule">
        <source>Submodule Commit</source>
        <translation>子模組提交</translation>
    </message>
    <message id="commit_tree.symlink">
        <source>Symbolic Link Target</source>
        <translation>符號連結目標</translation>
    </message>
    <message id="commit_tree.binary_hint">
        <source>This file has no UTF-8 text or supported image preview.</source>
        <translation>此檔案沒有 UTF-8 文字，也沒有受支援的影像預覽。</translation>
    </message>
    <message id="commit_tree.truncated">
        <source>Preview is incomplete. Load more to increase the size limit.</source>
        <translation>預覽不完整。載入更多以提高大小上限。</translation>
    </message>
    <message id="commit_tree.unchanged">
        <source>This path has no changes against the selected parent.</source>
        <translation>此路徑相對於所選父提交沒有變更。</translation>
    </message>
    <message id="commit_tree.failed">
        <source>Unable to Load Snapshot</source>
        <translation>無法載入快照</translation>
    </message>
    <message id="commit_tree.node_limit">
        <source>The browser has reached its 20,000-entry limit. Close and reopen to browse another folder.</source>
        <translation>瀏覽器已達到 20,000 個項目的上限。請關閉後重新開啟以瀏覽其他資料夾。</translation>
    </message>
    <message id="commit_tree.cancelled">
        <source>Snapshot loading was cancelled.</source>
        <translation>已取消載入快照。</translation>
    </message>
    <message id="revision_comparison.title">
        <source>Compare Revisions…</source>
        <translation>比較修訂…</translation>
    </message>
    <message id="revision_comparison.base">
        <source>Base commit, branch or tag</source>
        <translation>基準提交、分支或標籤</translation>
    </message>
    <message id="revision_comparison.target">
        <source>Target commit, branch or tag</source>
        <translation>目標提交、分支或標籤</translation>
    </message>
    <message id="revision_comparison.compare">
        <source>Compare</source>
        <translation>比較</translation>
    </message>
    <message id="revision_comparison.swap">
        <source>Swap A and B</source>
        <translation>交換 A 和 B</translation>
    </message>
    <message id="revision_comparison.hint">
        <source>Changes from A to B. Results keep the resolved commits shown below; compare again to use updated branches or tags.</source>
        <translation>從 A 到 B 的變更。結果會保留下方顯示的已解析提交；要使用更新後的分支或標籤，請重新比較。</translation>
    </message>
    <message id="revision_comparison.empty">
        <source>No changed files between these commits.</source>
        <translation>這些提交之間沒有變更的檔案。</translation>
    </message>
    <message id="revision_comparison.objects">
        <source>Object Previews</source>
        <translation>物件預覽</translation>
    </message>
    <message id="revision_comparison.metadata_only">
        <source>No text changes. Check the paths and modes above, or open Object Previews for images and file contents.</source>
        <translation>沒有文字變更。請檢查上方的路徑和模式，或開啟「物件預覽」檢視影像和檔案內容。</translation>
    </message>
    <message id="branch.worktree_guard">
        <source>This branch is checked out in the worktrees below. Manage them before deleting either the local or remote branch.</source>
        <translation>此分支已在下列工作樹中簽出。刪除本機或遠端分支前，請先處理這些工作樹。</translation>
    </message>
    <message id="branch.remote_deleted_partial">
        <source>The remote branch was deleted, but the local branch remains. Retry will delete only the local branch.</source>
        <translation>遠端分支已刪除，但本機分支仍然存在。「重試」只會刪除本機分支。</translation>
    </message>
    <message id="branch.local">
        <source>Local Branches</source>
        <translation>本機分支</translation>
    </message>
    <message id="branch.create">
        <source>Create Branch</source>
        <translation>建立分支</translation>
    </message>
    <message id="branch.create_here">
        <source>Create Branch Here</source>
        <translation>在此建立分支</translation>
    </message>
    <message id="branch.rename">
        <source>Rename Branch</source>
        <translation>重新命名分支</translation>
    </message>
    <message id="branch.switch">
        <source>Switch Branch</source>
        <translation>切換分支</translation>
    </message>
    <message id="branch.merge_into_current">
        <source>Merge into Current Branch</source>
        <translation>合併到目前分支</translation>
    </message>
    <message id="branch.rebase_current_onto">
        <source>Rebase Current Branch onto This</source>
        <translation>將目前分支重定基底到此分支</translation>
    </message>
    <message id="branch.show_in_history">
        <source>Show in History</source>
        <translation>在歷史中顯示</translation>
    </message>
    <message id="branch.stash_and_switch">
        <source>Stash and Switch</source>
        <translation>儲藏並切換</translation>
    </message>
    <message id="branch.auto_stash_and_reapply">
        <source>Auto Stash &amp; Reapply</source>
        <translation>自動儲藏並重新套用</translation>
    </message>
    <message id="branch.delete">
        <source>Delete Branch</source>
        <translation>刪除分支</translation>
    </message>
    <message id="branch.force_delete_option">
        <source>Force Delete</source>
        <translation>強制刪除</translation>
    </message>
    <message id="branch.force_switch">
        <source>Force Switch and Discard Tracked Changes</source>
        <translation>強制切換並捨棄已追蹤檔案的變更</translation>
    </message>
    <message id="branch.name">
        <source>Branch Name</source>
        <translation>分支名稱</translation>
    </message>
    <message id="branch.start_point">
        <source>Start Point</source>
        <translation>起點</translation>
    </message>
    <message id="branch.head">
        <source>HEAD</source>
        <translation>HEAD</translation>
    </message>
    <message id="branch.checkout_after_create">
        <source>Check Out After Creating</source>
        <translation>建立後簽出</translation>
    </message>
    <message id="branch.current_name">
        <source>Current Name</source>
        <translation>目前名稱</translation>
    </message>
    <message id="tag.title">
        <source>Tags</source>
        <translation>標籤</translation>
    </message>
    <message id="tag.item">
        <source>Tag</source>
        <translation>標籤</translation>
    </message>
    <message id="tag.create">
        <source>Create Tag</source>
        <translation>建立標籤</translation>
    </message>
    <message id="tag.refresh">
        <source>Refresh Tags</source>
        <translation>重新整理標籤</translation>
    </message>
    <message id="tag.checkout">
        <source>Check Out Tag</source>
        <translation>簽出標籤</translation>
    </message>
    <message id="tag.force_checkout">
        <source>Force Checkout and Discard Tracked Changes</source>
        <translation>強制簽出並捨棄已追蹤檔案的變更</translation>
    </message>
    <message id="tag.push">
        <source>Push Tag</source>
        <translation>推送標籤</translation>
    </message>
    <message id="tag.delete">
        <source>Delete Tag</source>
        <translation>刪除標籤</translation>
    </message>
    <message id="tag.delete_remote_option">
        <source>Also delete from remote</source>
        <translation>同時從遠端儲存庫刪除</translation>
    </message>
    <message id="tag.remote_deleted_partial">
        <source>The remote tag has been handled. Retry will only delete the selected local tag.</source>
        <translation>遠端標籤已處理。「重試」只會刪除所選的本機標籤。</translation>
    </message>
    <message id="tag.deleted_refresh_failed">
        <source>The tag was deleted, but refreshing the repository failed. Close this sheet and refresh; deletion will not be repeated.</source>
        <translation>標籤已刪除，但重新整理儲存庫失敗。請關閉此面板並重新整理；刪除不會重複執行。</translation>
    </message>
    <message id="tag.annotated">
        <source>Annotated</source>
        <translation>附註標籤</translation>
    </message>
    <message id="tag.lightweight">
        <source>Lightweight</source>
        <translation>輕量標籤</translation>
    </message>
    <message id="tag.name">
        <source>Tag Name</source>
        <translation>標籤名稱</translation>
    </message>
    <message id="tag.type">
        <source>Tag Type</source>
        <translation>標籤類型</translation>
    </message>
    <message id="tag.target_commit">
        <source>Target Commit</source>
        <translation>目標提交</translation>
    </message>
    <message id="tag.object">
        <source>Tag Object</source>
        <translation>標籤物件</translation>
    </message>
    <message id="tag.object_type">
        <source>Object Type</source>
        <translation>物件類型</translation>
    </message>
    <message id="tag.created">
        <source>Created</source>
        <translation>建立時間</translation>
    </message>
    <message id="tag.message">
        <source>Message</source>
        <translation>說明</translation>
    </message>
    <message id="tag.no_message">
        <source>Lightweight tags do not contain a tag message.</source>
        <translation>輕量標籤不包含標籤說明。</translation>
    </message>
    <message id="tag.loading">
        <source>Loading tags...</source>
        <translation>正在載入標籤...</translation>
    </message>
    <message id="tag.load_failed">
        <source>Unable to Load Tags</source>
        <translation>無法載入標籤</translation>
    </message>
    <message id="tag.empty">
        <source>No Tags</source>
        <translation>沒有標籤</translation>
    </message>
    <message id="tag.empty_description">
        <source>Repository tags will appear here.</source>
        <translation>儲存庫的標籤將顯示在這裡。</translation>
    </message>
    <message id="tag.select">
        <source>Select a Tag</source>
        <translation>選擇一個標籤</translation>
    </message>
    <message id="tag.select_description">
        <source>Choose a tag in the sidebar to inspect its target and message.</source>
        <translation>在側邊欄中選擇一個標籤以檢視其目標和說明。</translation>
    </message>
    <message id="tag.loading_remotes">
        <source>Loading remotes...</source>
        <translation>正在載入遠端儲存庫...</translation>
    </message>
    <message id="stash.title">
        <source>Stashes</source>
        <translation>儲藏</translation>
    </message>
    <message id="stash.item">
        <source>Stash</source>
        <translation>儲藏</translation>
    </message>
    <message id="stash.create">
        <source>Stash Changes</source>
        <translation>儲藏變更</translation>
    </message>
    <message id="stash.refresh">
        <source>Refresh Stashes</source>
        <translation>重新整理儲藏</translation>
    </message>
    <message id="stash.apply">
        <source>Apply</source>
        <translation>套用</translation>
    </message>
    <message id="stash.pop">
        <source>Apply &amp; Delete</source>
        <translation>套用並刪除</translation>
    </message>
    <message id="stash.drop">
        <source>Drop</source>
        <translation>捨棄</translation>
    </message>
    <message id="stash.branch">
        <source>Create Branch from Stash</source>
        <translation>從儲藏建立分支</translation>
    </message>
    <message id="stash.branch_description">
        <source>Creates and checks out a branch at the stash base, applies the stash, then drops it after a successful apply.</source>
        <translation>在儲藏的基準處建立並簽出分支，套用該儲藏，套用成功後將其捨棄。</translation>
    </message>
    <message id="stash.changes">
        <source>Changes</source>
        <translation>變更</translation>
    </message>
    <message id="stash.all_changes">
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message id="stash.staged_changes">
        <source>Staged</source>
        <translation>僅已暫存</translation>
    </message>
    <message id="stash.unstaged_changes">
        <source>Keep Staged</source>
        <translation>保留已暫存</translation>
    </message>
    <message id="stash.keep_staged_note">
        <source>Staged changes remain in your working tree and index. The stash still saves both staged and unstaged changes.</source>
        <translation>已暫存的變更會保留在工作區和索引中。儲藏仍會同時儲存已暫存和未暫存的變更。</translation>
    </message>
    <message id="stash.include_untracked">
        <source>Include Untracked Files</source>
        <translation>包括未追蹤檔案</translation>
    </message>
    <message id="stash.message_optional">
        <source>Message (Optional)</source>
        <translation>說明（可選）</translation>
    </message>
    <message id="stash.staged_untracked_note">
        <source>Git does not allow untracked files in a staged-only stash.</source>
        <translation>Git 不允許在僅含已暫存內容的儲藏中包含未追蹤檔案。</translation>
    </message>
    <message id="stash.loading_list">
        <source>Loading stashes...</source>
        <translation>正在載入儲藏清單...</translation>
    </message>
    <message id="stash.loading_detail">
        <source>Loading stash...</source>
        <translation>正在載入儲藏...</translation>
    </message>
    <message id="stash.cancel_loading">
        <source>Cancel Stash Loading</source>
        <translation>取消載入儲藏</translation>
    </message>
    <message id="stash.loading_cancelled">
        <source>Stash Loading Cancelled</source>
        <translation>已取消載入儲藏</translation>
    </message>
    <message id="stash.loading_cancelled_description">
        <source>Reload the selected stash to inspect its changes.</source>
        <translation>重新載入所選儲藏以檢視其變更。</translation>
    </message>
    <message id="stash.load_failed">
        <source>Unable to Load Stash</source>
        <translation>無法載入儲藏</translation>
    </message>
    <message id="stash.empty">
        <source>No Stashes</source>
        <translation>沒有儲藏</translation>
    </message>
    <message id="stash.empty_description">
        <source>Saved worktree changes will appear here.</source>
        <translation>已儲存的工作區變更將顯示在這裡。</translation>
    </message>
    <message id="stash.select">
        <source>Select a Stash</source>
        <translation>選擇一個儲藏</translation>
    </message>
    <message id="stash.select_description">
        <source>Choose a stash in the sidebar to inspect its files and diff.</source>
        <translation>在側邊欄中選擇一個儲藏以檢視其檔案和差異。</translation>
    </message>
    <message id="stash.diff">
        <source>Stash Diff</source>
        <translation>儲藏差異</translation>
    </message>
    <message id="remote.title">
        <source>Remotes</source>
        <translation>遠端儲存庫</translation>
    </message>
    <message id="remote.add">
        <source>Add Remote</source>
        <translation>新增遠端儲存庫</translation>
    </message>
    <message id="remote.edit">
        <source>Edit Remote</source>
        <translation>編輯遠端儲存庫</translation>
    </message>
    <message id="remote.delete">
        <source>Delete Remote</source>
        <translation>刪除遠端儲存庫</translation>
    </message>
    <message id="remote.refresh">
        <source>Refresh Remotes</source>
        <translation>重新整理遠端儲存庫</translation>
    </message>
    <message id="remote.name">
        <source>Remote Name</source>
        <translation>遠端儲存庫名稱</translation>
    </message>
    <message id="remote.use_fetch_url_for_push">
        <source>Use Fetch URL for Push</source>
        <translation>推送時使用擷取 URL</translation>
    </message>
    <message id="remote.fetch">
        <source>Fetch Remote</source>
        <translation>擷取遠端儲存庫</translation>
    </message>
    <message id="remote.fetch_all">
        <source>Fetch All Remotes</source>
        <translation>擷取所有遠端儲存庫</translation>
    </message>
    <message id="remote.fetch_all_prune">
        <source>Fetch All and Prune</source>
        <translation>全部擷取並清理</translation>
    </message>
    <message id="remote.more_actions">
        <source>More Remote Actions</source>
        <translation>更多遠端儲存庫操作</translation>
    </message>
    <message id="remote.loading">
        <source>Loading remotes...</source>
        <translation>正在載入遠端儲存庫...</translation>
    </message>
    <message id="remote.load_failed">
        <source>Unable to Load Remotes</source>
        <translation>無法載入遠端儲存庫</translation>
    </message>
    <message id="remote.select">
        <source>Select a Remote</source>
        <translation>選擇一個遠端儲存庫</translation>
    </message>
    <message id="remote.select_description">
        <source>Choose a remote in the sidebar to inspect its URLs.</source>
        <translation>在側邊欄中選擇一個遠端儲存庫以檢視其 URL。</translation>
    </message>
    <message id="sync.remote">
        <source>Remote</source>
        <translation>遠端儲存庫</translation>
    </message>
    <message id="sync.all_remotes">
        <source>Fetch All Remotes</source>
        <translation>擷取所有遠端儲存庫</translation>
    </message>
    <message id="sync.fetch_url">
        <source>Fetch URL</source>
        <translation>擷取 URL</translation>
    </message>
    <message id="sync.push_url">
        <source>Push URL</source>
        <translation>推送 URL</translation>
    </message>
    <message id="sync.prune">
        <source>Prune Deleted Remote Branches</source>
        <translation>清理已刪除的遠端分支</translation>
    </message>
    <message id="sync.fetch_tags">
        <source>Fetch Tags</source>
        <translation>擷取標籤</translation>
    </message>
    <message id="sync.remote_branch">
        <source>Remote Branch</source>
        <translation>遠端分支</translation>
    </message>
    <message id="sync.pull_strategy">
        <source>Pull Strategy</source>
        <translation>拉取策略</translation>
    </message>
    <message id="sync.merge">
        <source>Merge</source>
        <translation>合併</translation>
    </message>
    <message id="sync.rebase">
        <source>Rebase</source>
        <translation>重定基底</translation>
    </message>
    <message id="sync.fast_forward_only">
        <source>Fast-forward Only</source>
        <translation>僅快轉</translation>
    </message>
    <message id="sync.source_branch">
        <source>Source Branch</source>
        <translation>來源分支</translation>
    </message>
    <message id="sync.destination_branch">
        <source>Destination Branch</source>
        <translation>目標分支</translation>
    </message>
    <message id="sync.set_upstream">
        <source>Set Upstream</source>
        <translation>設定上游</translation>
    </message>
    <message id="sync.push_tags">
        <source>Push Tags</source>
        <translation>推送標籤</translation>
    </message>
    <message id="sync.force_with_lease">
        <source>Force with Lease</source>
        <translation>安全強制推送（Force with Lease）</translation>
    </message>
    <message id="sync.force_with_lease_warning">
        <source>This can replace remote history, but only if the remote ref still matches your last fetched state.</source>
        <translation>這可能會替換遠端歷史，但僅當遠端參照仍與你上次擷取的狀態一致時才會執行。</translation>
    </message>
    <message id="sync.loading_configuration">
        <source>Loading remote configuration...</source>
        <translation>正在載入遠端設定...</translation>
    </message>
    <message id="sync.no_remotes">
        <source>No Remotes</source>
        <translation>沒有遠端儲存庫</translation>
    </message>
    <message id="sync.no_remotes_description">
        <source>Add a remote before fetching, pulling or pushing.</source>
        <translation>擷取、拉取或推送前，請先新增遠端儲存庫。</translation>
    </message>
    <message id="sync.running">
        <source>Running...</source>
        <translation>正在執行...</translation>
    </message>
    <message id="sync.command_output">
        <source>Command Output</source>
        <translation>指令輸出</translation>
    </message>
    <message id="sync.waiting_for_output">
        <source>Waiting for Git output...</source>
        <translation>正在等待 Git 輸出...</translation>
    </message>
    <message id="sync.succeeded">
        <source>Operation Succeeded</source>
        <translation>操作成功</translation>
    </message>
    <message id="sync.failed">
        <source>Operation Failed</source>
        <translation>操作失敗</translation>
    </message>
    <message id="sync.cancelled">
        <source>Operation Cancelled</source>
        <translation>操作已取消</translation>
    </message>
    <message id="fast_forward.title">
        <source>Fast Forward</source>
        <translation>快轉</translation>
    </message>
    <message id="fast_forward.upstream">
        <source>Upstream Branch</source>
        <translation>上游分支</translation>
    </message>
    <message id="fast_forward.description">
        <source>Fetch the source branch and fast-forward when possible. Already synchronized or ahead branches need no update; diverged branches are refused. Local changes are never auto-stashed.</source>
        <translation>擷取來源分支，並在可能時快轉。已同步或領先的分支無需更新；已分歧的分支會被拒絕。本機變更絕不會被自動儲藏。</translation>
    </message>
    <message id="fast_forward.cancelled">
        <source>Fast Forward cancelled</source>
        <translation>快轉已取消</translation>
    </message>
    <message id="fast_forward.failed">
        <source>Fast Forward failed</source>
        <translation>快轉失敗</translation>
    </message>
    <message id="ssh.directory_access">
        <source>SSH Directory Access</source>
        <translation>SSH 目錄存取</translation>
    </message>
    <message id="ssh.authorize_directory">
        <source>Authorize SSH Directory…</source>
        <translation>授權 SSH 目錄…</translation>
    </message>
    <message id="ssh.revoke_directory">
        <source>Revoke Access</source>
        <translation>撤銷存取</translation>
    </message>
    <message id="ssh.directory_authorized">
        <source>Authorized for this session</source>
        <translation>已為本次工作階段授權</translation>
    </message>
    <message id="ssh.directory_access_expired">
        <source>Authorization expired — authorize again</source>
        <translation>授權已過期——請重新授權</translation>
    </message>
    <message id="ssh.directory_help">
        <source>A sandbox cannot read ~/.ssh unless you grant access. Choose your .ssh folder once; Corvane remembers the folder and does not copy private keys.</source>
        <translation>沙箱在你授予存取權限之前無法讀取 ~/.ssh。請選擇一次你的 .ssh 資料夾；Corvane 會記住該資料夾，且不會複製私密金鑰。</translation>
    </message>
    <message id="ssh.directory_picker_message">
        <source>Select your ~/.ssh folder so Corvane can use SSH keys for fetch, pull, and push.</source>
        <translation>選擇你的 ~/.ssh 資料夾，以便 Corvane 在擷取、拉取和推送時使用 SSH 金鑰。</translation>
    </message>
    <message id="ssh.authorized_path">
        <source>Authorized Path</source>
        <translation>已授權路徑</translation>
    </message>
    <message id="askpass.username">
        <source>Username</source>
        <translation>使用者名稱</translation>
    </message>
    <message id="askpass.credential">
        <source>Password or Passphrase</source>
        <translation>密碼或密碼片語</translation>
    </message>
    <message id="askpass.username_required">
        <source>Username Required</source>
        <translation>需要使用者名稱</translation>
    </message>
    <message id="askpass.credential_required">
        <source>Credential Required</source>
        <translation>需要憑證</translation>
    </message>
    <message id="askpass.confirmation_required">
        <source>Authentication Confirmation</source>
        <translation>身分驗證確認</translation>
    </message>
    <message id="askpass.security_note">
        <source>This response is sent only to the current Git operation and is not saved.</source>
        <translation>此回應僅傳送給目前的 Git 操作，不會被儲存。</translation>
    </message>
    <message id="clone.repository_url">
        <source>Repository URL</source>
        <translation>儲存庫 URL</translation>
    </message>
    <message id="clone.default_branch">
        <source>Default branch</source>
        <translation>預設分支</translation>
    </message>
    <message id="clone.branches_loading">
        <source>Loading remote branches…</source>
        <translation>正在載入遠端分支…</translation>
    </message>
    <message id="clone.choose_branch">
        <source>Choose a remote branch</source>
        <translation>選擇一個遠端分支</translation>
    </message>
    <message id="clone.branches_unavailable">
        <source>Couldn’t load branches. Enter a branch or leave blank for the default.</source>
        <translation>無法載入分支。請輸入分支名稱，或留空以使用預設分支。</translation>
    </message>
    <message id="clone.branch_optional">
        <source>Branch (Optional)</source>
        <translation>分支（可選）</translation>
    </message>
    <message id="clone.shallow">
        <source>Shallow Clone</source>
        <translation>淺層複製</translation>
    </message>
    <message id="clone.recurse_submodules">
        <source>Initialize Submodules Recursively</source>
        <translation>遞迴初始化子模組</translation>
    </message>
    <message id="clone.choose_destination">
        <source>Choose Clone Destination</source>
        <translation>選擇複製位置</translation>
    </message>
    <message id="repository.tab.close">
        <source>Close Repository Tab</source>
        <translation>關閉儲存庫分頁</translation>
    </message>
    <message id="repository.tab.busy">
        <source>Wait for the Git operation to finish before closing this repository.</source>
        <translation>請等待 Git 操作完成後再關閉此儲存庫。</translation>
    </message>
    <message id="repository.tab.git_running">
        <source>Git Is Still Running</source>
        <translation>Git 仍在執行</translation>
    </message>
    <message id="repository.tab.close_when_finished">
        <source>Close When Finished</source>
        <translation>完成後關閉</translation>
    </message>
    <message id="repository.quit_when_finished">
        <source>Corvane quits once Git has finished. A commit, merge or rebase always runs to its end.</source>
        <translation>Git 完成後 Corvane 將結束。提交、合併或重定基底一定會執行到結束。</translation>
    </message>
    <message id="menu.file">
        <source>File</source>
        <translation>檔案</translation>
    </message>
    <message id="menu.help">
        <source>Help</source>
        <translation>說明</translation>
    </message>
    <message id="action.quit">
        <source>Quit</source>
        <translation>結束</translation>
    </message>
    <message id="repository.clone">
        <source>Clone Repository</source>
        <translation>複製儲存庫</translation>
    </message>
    <message id="repository.clone_ellipsis">
        <source>Clone Repository...</source>
        <translation>複製儲存庫...</translation>
    </message>
    <message id="repository.initialize">
        <source>Initialize Repository</source>
        <translation>初始化儲存庫</translation>
    </message>
    <message id="repository.initialize_ellipsis">
        <source>Initialize Repository...</source>
        <translation>初始化儲存庫...</translation>
    </message>
    <message id="repository.initial_branch">
        <source>Initial Branch</source>
        <translation>初始分支</translation>
    </message>
    <message id="repository.directory">
        <source>Directory</source>
        <translation>目錄</translation>
    </message>
    <message id="repository.directory_path">
        <source>Directory Path</source>
        <translation>目錄路徑</translation>
    </message>
    <message id="repository.choose_initialization_directory">
        <source>Choose Directory to Initialize</source>
        <translation>選擇要初始化的目錄</translation>
    </message>
    <message id="repository.open_panel_title">
        <source>Open Git Repository</source>
        <translation>開啟 Git 儲存庫</translation>
    </message>
    <message id="repository.open_to_begin">
        <source>Open a repository to begin</source>
        <translation>開啟一個儲存庫以開始</translation>
    </message>
    <message id="repository.open_empty_title">
        <source>Open a Git Repository</source>
        <translation>開啟 Git 儲存庫</translation>
    </message>
    <message id="repository.recent_title">
        <source>Recent Repositories</source>
        <translation>最近的儲存庫</translation>
    </message>
    <message id="repository.open_empty_description">
        <source>Choose a local working tree to inspect and commit changes.</source>
        <translation>選擇一個本機工作區以檢視並提交變更。</translation>
    </message>
    <message id="worktree.open_corvane">
        <source>Open in Corvane</source>
        <translation>在 Corvane 中開啟</translation>
    </message>
    <message id="worktree.branch_mode">
        <source>Branch Mode</source>
        <translation>分支模式</translation>
    </message>
    <message id="worktree.new_branch_mode">
        <source>New Branch</source>
        <translation>新分支</translation>
    </message>
    <message id="worktree.existing_branch_mode">
        <source>Existing Branch</source>
        <translation>現有分支</translation>
    </message>
    <message id="worktree.existing_hint">
        <source>Branches already checked out in another worktree are unavailable. Existing upstream settings stay unchanged.</source>
        <translation>已在其他工作樹中簽出的分支不可用。現有的上游設定保持不變。</translation>
    </message>
    <message id="worktree.track_remote">
        <source>Track the remote branch</source>
        <translation>追蹤遠端分支</translation>
    </message>
    <message id="worktree.track_hint">
        <source>Select a remote-tracking start point to set upstream explicitly. This does not fetch.</source>
        <translation>選擇一個遠端追蹤起點以顯式設定上游。此操作不會執行擷取。</translation>
    </message>
    <message id="worktree.title">
        <source>Worktrees</source>
        <translation>工作樹</translation>
    </message>
    <message id="worktree.create">
        <source>Create Worktree</source>
        <translation>建立工作樹</translation>
    </message>
    <message id="worktree.remove">
        <source>Remove Worktree</source>
        <translation>移除工作樹</translation>
    </message>
    <message id="worktree.path">
        <source>Worktree Path</source>
        <translation>工作樹路徑</translation>
    </message>
    <message id="worktree.detached">
        <source>Detached HEAD</source>
        <translation>分離的 HEAD</translation>
    </message>
    <message id="worktree.force_remove">
        <source>Force Remove</source>
        <translation>強制移除</translation>
    </message>
    <message id="worktree.force_remove_warning">
        <source>Force removal permanently discards uncommitted changes in this worktree. It cannot bypass protection for the main, locked, or open worktree.</source>
        <translation>強制移除會永久捨棄此工作樹中未提交的變更。它無法繞過對主工作樹、已鎖定工作樹或已開啟工作樹的保護。</translation>
    </message>
    <message id="submodule.title">
        <source>Submodules</source>
        <translation>子模組</translation>
    </message>
    <message id="submodule.add">
        <source>Add Submodule…</source>
        <translation>新增子模組…</translation>
    </message>
    <message id="submodule.remove">
        <source>Remove Submodule…</source>
        <translation>移除子模組…</translation>
    </message>
    <message id="submodule.details">
        <source>Commit Changes</source>
        <translation>提交變化</translation>
    </message>
    <message id="submodule.actions">
        <source>Submodule Actions</source>
        <translation>子模組操作</translation>
    </message>
    <message id="submodule.relative_path">
        <source>Unused path relative to this repository</source>
        <translation>相對於此儲存庫的未使用路徑</translation>
    </message>
    <message id="submodule.optional_branch">
        <source>Tracking branch (optional)</source>
        <translation>追蹤分支（可選）</translation>
    </message>
    <message id="submodule.add_hint">
        <source>Git clones the repository and stages its gitlink and .gitmodules. Commit existing .gitmodules changes first. Failures may leave a partial clone; inspect it before retrying.</source>
        <translation>Git 會複製該儲存庫並暫存其 gitlink 和 .gitmodules。請先提交現有的 .gitmodules 變更。失敗可能會留下不完整的複製；重試前請先檢查。</translation>
    </message>
    <message id="submodule.update_remote">
        <source>Update to Remote Branch…</source>
        <translation>更新到遠端分支…</translation>
    </message>
    <message id="submodule.update_remote_warning">
        <source>Fetch and update this submodule and nested submodules to their configured remote branches. This changes the checkout, usually to a detached HEAD; review and stage the parent gitlink afterward.</source>
        <translation>擷取此子模組及其巢狀子模組，並將其更新到各自設定的遠端分支。這會變更簽出內容，通常會變為分離的 HEAD；之後請檢查並暫存父儲存庫中的 gitlink。</translation>
    </message>
    <message id="submodule.not_initialized">
        <source>Update this submodule to create its checkout before opening it.</source>
        <translation>請先更新此子模組以建立其簽出，然後再開啟。</translation>
    </message>
    <message id="submodule.head_to_index">
        <source>HEAD → Index</source>
        <translation>HEAD → 索引</translation>
    </message>
    <message id="submodule.index_to_worktree">
        <source>Index → Checkout</source>
        <translation>索引 → 簽出</translation>
    </message>
    <message id="submodule.remote_evidence">
        <source>Remote status uses local remote-tracking refs for the target commit. Fetch in the submodule to refresh them; this does not verify live server availability.</source>
        <translation>遠端狀態依據目標提交的本機遠端追蹤參照。在子模組中執行擷取以重新整理它們；這不會驗證伺服器目前是否可用。</translation>
    </message>
    <message id="submodule.known_remote">
        <source>Target commit is reachable from a known remote-tracking ref.</source>
        <translation>目標提交可從已知的遠端追蹤參照存取。</translation>
    </message>
    <message id="submodule.no_remote_refs">
        <source>No remote-tracking refs: publication status is unknown.</source>
        <translation>沒有遠端追蹤參照：發布狀態未知。</translation>
    </message>
    <message id="submodule.remote_unavailable">
        <source>Publication status is unavailable until the checkout and target objects can be read.</source>
        <translation>在能夠讀取簽出和目標物件之前，發布狀態不可用。</translation>
    </message>
    <message id="submodule.local_changes">
        <source>Local changes, untracked or ignored files are present. Preserve them before removal.</source>
        <translation>存在本機變更、未追蹤或已忽略的檔案。移除前請先保留它們。</translation>
    </message>
    <message id="submodule.objects_unavailable">
        <source>Commit Objects Unavailable</source>
        <translation>提交物件不可用</translation>
    </message>
    <message id="submodule.objects_hint">
        <source>Initialize/update the submodule, or fetch its missing commits in the child repository, then refresh. Object reads follow Git's partial-clone configuration.</source>
        <translation>請初始化/更新子模組，或在子儲存庫中擷取缺失的提交，然後重新整理。物件讀取遵循 Git 的部分複製設定。</translation>
    </message>
    <message id="submodule.no_commit_changes">
        <source>No Commit Changes</source>
        <translation>沒有提交變化</translation>
    </message>
    <message id="submodule.commit_limit">
        <source>Commit list is limited; load more up to 1,000 commits.</source>
        <translation>提交清單有數量限制；最多可載入到 1,000 個提交。</translation>
    </message>
    <message id="submodule.removal_blocked">
        <source>Preserve local files and close open submodule tabs/windows before removing.</source>
        <translation>移除前請先保留本機檔案，並關閉已開啟的子模組分頁/視窗。</translation>
    </message>
    <message id="submodule.remove_warning">
        <source>Remove the checkout and stage the gitlink and .gitmodules changes. Git keeps repository data, including unpublished commits, in .git/modules. Local or ignored files block removal. Commit existing .gitmodules changes first. No force deletion is used.</source>
        <translation>移除簽出，並暫存 gitlink 和 .gitmodules 的變更。Git 會將儲存庫資料（包括未發布的提交）保留在 .git/modules 中。本機檔案或已忽略的檔案會阻止移除。請先提交現有的 .gitmodules 變更。不會使用強制刪除。</translation>
    </message>
    <message id="submodule.push_check">
        <source>Git checks referenced submodule commits before pushing and stops if they are missing from known submodule remotes. Push those commits from the child repository first; Corvane never pushes submodules automatically.</source>
        <translation>Git 會在推送前檢查被參照的子模組提交，如果已知的子模組遠端儲存庫中缺少這些提交，則會停止推送。請先從子儲存庫推送這些提交；Corvane 絕不會自動推送子模組。</translation>
    </message>
    <message id="submodule.empty">
        <source>No submodules</source>
        <translation>沒有子模組</translation>
    </message>
    <message id="submodule.initialize">
        <source>Initialize</source>
        <translation>初始化</translation>
    </message>
    <message id="submodule.update">
        <source>Update</source>
        <translation>更新</translation>
    </message>
    <message id="submodule.sync">
        <source>Sync</source>
        <translation>同步</translation>
    </message>
    <message id="submodule.state.current">
        <source>Current</source>
        <translation>最新</translation>
    </message>
    <message id="submodule.state.uninitialized">
        <source>Uninitialized</source>
        <translation>未初始化</translation>
    </message>
    <message id="submodule.state.modified">
        <source>Modified</source>
        <translation>已修改</translation>
    </message>
    <message id="submodule.state.conflicted">
        <source>Conflicted</source>
        <translation>有衝突</translation>
    </message>
    <message id="submodule.state.unavailable">
        <source>Unavailable</source>
        <translation>無法使用</translation>
    </message>
    <message id="lfs.title">
        <source>Git LFS</source>
        <translation>Git LFS</translation>
    </message>
    <message id="lfs.unavailable">
        <source>Git LFS is unavailable</source>
        <translation>Git LFS 不可用</translation>
    </message>
    <message id="lfs.ready">
        <source>Git LFS is ready</source>
        <translation>Git LFS 已就緒</translation>
    </message>
    <message id="lfs.not_configured">
        <source>Git LFS is installed but not configured for this repository</source>
        <translation>已安裝 Git LFS，但尚未為此儲存庫設定</translation>
    </message>
    <message id="lfs.no_pending_files">
        <source>No pending LFS files</source>
        <translation>沒有待處理的 LFS 檔案</translation>
    </message>
    <message id="lfs.fetch">
        <source>Fetch Objects</source>
        <translation>擷取物件</translation>
    </message>
    <message id="lfs.pull">
        <source>Pull Objects</source>
        <translation>拉取物件</translation>
    </message>
    <message id="lfs.prune">
        <source>Prune Cache</source>
        <translation>清理快取</translation>
    </message>
    <message id="library.quick_switch">
        <source>Repository Quick Switch…</source>
        <translation>儲存庫快速切換…</translation>
    </message>
    <message id="library.search">
        <source>Search repositories, paths or workspaces</source>
        <translation>搜尋儲存庫、路徑或工作空間</translation>
    </message>
    <message id="library.all">
        <source>All Repositories</source>
        <translation>所有儲存庫</translation>
    </message>
    <message id="library.pinned">
        <source>Pinned Repositories</source>
        <translation>已釘選的儲存庫</translation>
    </message>
    <message id="library.new_workspace">
        <source>New Workspace…</source>
        <translation>新增工作空間…</translation>
    </message>
    <message id="library.rename_workspace">
        <source>Rename Workspace…</source>
        <translation>重新命名工作空間…</translation>
    </message>
    <message id="library.delete_workspace">
        <source>Delete Workspace</source>
        <translation>刪除工作空間</translation>
    </message>
    <message id="library.workspace_name">
        <source>Workspace name</source>
        <translation>工作空間名稱</translation>
    </message>
    <message id="library.pin">
        <source>Pin Repository</source>
        <translation>釘選儲存庫</translation>
    </message>
    <message id="library.unpin">
        <source>Unpin Repository</source>
        <translation>取消釘選儲存庫</translation>
    </message>
    <message id="library.move">
        <source>Move to Workspace</source>
        <translation>移動到工作空間</translation>
    </message>
    <message id="library.ungrouped">
        <source>Ungrouped</source>
        <translation>未分組</translation>
    </message>
    <message id="library.remove">
        <source>Remove from Library</source>
        <translation>從儲存庫清單中移除</translation>
    </message>
    <message id="library.reauthorize">
        <source>Choose Folder to Restore Access…</source>
        <translation>選擇資料夾以恢復存取…</translation>
    </message>
    <message id="library.actions">
        <source>Repository Actions</source>
        <translation>儲存庫操作</translation>
    </message>
    <message id="library.no_matches">
        <source>No Repositories Found</source>
        <translation>未找到儲存庫</translation>
    </message>
    <message id="library.empty_hint">
        <source>Open a repository or change the search and workspace filter.</source>
        <translation>開啟一個儲存庫，或變更搜尋和工作空間篩選條件。</translation>
    </message>
    <message id="library.open_window">
        <source>Open Window</source>
        <translation>開啟視窗</translation>
    </message>
    <message id="library.unknown">
        <source>Status not yet observed</source>
        <translation>尚未觀察到狀態</translation>
    </message>
    <message id="library.cached_status">
        <source>Last observed status; closed repositories are not scanned.</source>
        <translation>上次觀察到的狀態；已關閉的儲存庫不會被掃描。</translation>
    </message>
    <message id="library.detached">
        <source>Detached HEAD</source>
        <translation>分離的 HEAD</translation>
    </message>
    <message id="library.help">
        <source>Use Ctrl+Alt+O for Repository Quick Switch. Search by repository, path or workspace; pin repositories and move them into workspaces from the row menu. Switching activates an existing window. Reopening restores navigation, history filters, selection and split positions. Status is the last observation from an open window; removing an entry or workspace never deletes a repository.</source>
        <translation>使用 Ctrl+Alt+O 開啟儲存庫快速切換。可按儲存庫、路徑或工作空間搜尋；從行選單中釘選儲存庫或將其移入工作空間。切換時會切到已開啟的視窗。重新開啟會恢復導覽、歷史篩選條件、選擇和分欄位置。狀態是來自已開啟視窗的最近一次觀察；移除項目或工作空間絕不會刪除儲存庫。</translation>
    </message>
    <message id="sidebar.workspace">
        <source>Workspace</source>
        <translation>工作空間</translation>
    </message>
    <message id="sidebar.filter">
        <source>Filter</source>
        <translation>篩選</translation>
    </message>
    <message id="sidebar.clear_filter">
        <source>Clear Filter</source>
        <translation>清除篩選</translation>
    </message>
    <message id="sidebar.file_status">
        <source>File Status</source>
        <translation>檔案狀態</translation>
    </message>
    <message id="sidebar.history">
        <source>History</source>
        <translation>歷史</translation>
    </message>
    <message id="sidebar.repository">
        <source>Repository</source>
        <translation>儲存庫</translation>
    </message>
    <message id="sidebar.upstream_gone">
        <source>gone</source>
        <translation>已消失</translation>
    </message>
    <message id="action.open">
        <source>Open</source>
        <translation>開啟</translation>
    </message>
    <message id="action.open_repository">
        <source>Open Repository</source>
        <translation>開啟儲存庫</translation>
    </message>
    <message id="action.open_repository_ellipsis">
        <source>Open Repository...</source>
        <translation>開啟儲存庫...</translation>
    </message>
    <message id="action.open_recent">
        <source>Open Recent</source>
        <translation>開啟最近使用</translation>
    </message>
    <message id="action.open_last_repository">
        <source>Open Last Repository</source>
        <translation>開啟上次的儲存庫</translation>
    </message>
    <message id="action.new_window">
        <source>New Window</source>
        <translation>新增視窗</translation>
    </message>
    <message id="action.switch_repository">
        <source>Switch Repository</source>
        <translation>切換儲存庫</translation>
    </message>
    <message id="action.remove_recent_repository">
        <source>Remove from Recents</source>
        <translation>從最近使用中移除</translation>
    </message>
    <message id="action.refresh">
        <source>Refresh</source>
        <translation>重新整理</translation>
    </message>
    <message id="action.stage_selected_file">
        <source>Stage Selected File</source>
        <translation>暫存所選檔案</translation>
    </message>
    <message id="action.unstage_selected_file">
        <source>Unstage Selected File</source>
        <translation>取消暫存所選檔案</translation>
    </message>
    <message id="action.flat">
        <source>Flat</source>
        <translation>平鋪</translation>
    </message>
    <message id="action.tree">
        <source>Tree</source>
        <translation>樹形</translation>
    </message>
    <message id="action.stage_selected_hunk">
        <source>Stage Selected Hunk</source>
        <translation>暫存所選區塊</translation>
    </message>
    <message id="action.unstage_selected_hunk">
        <source>Unstage Selected Hunk</source>
        <translation>取消暫存所選區塊</translation>
    </message>
    <message id="action.stage_hunk">
        <source>Stage Hunk</source>
        <translation>暫存區塊</translation>
    </message>
    <message id="action.unstage_hunk">
        <source>Unstage Hunk</source>
        <translation>取消暫存區塊</translation>
    </message>
    <message id="action.previous_hunk">
        <source>Previous Hunk</source>
        <translation>上一個區塊</translation>
    </message>
    <message id="action.next_hunk">
        <source>Next Hunk</source>
        <translation>下一個區塊</translation>
    </message>
    <message id="action.commit">
        <source>Commit</source>
        <translation>提交</translation>
    </message>
    <message id="action.retry">
        <source>Retry</source>
        <translation>重試</translation>
    </message>
    <message id="action.allow">
        <source>Allow</source>
        <translation>允許</translation>
    </message>
    <message id="action.deny">
        <source>Deny</source>
        <translation>拒絕</translation>
    </message>
    <message id="action.ok">
        <source>OK</source>
        <translation>確定</translation>
    </message>
    <message id="action.cancel">
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message id="action.discard_hunk">
        <source>Discard Hunk</source>
        <translation>捨棄區塊</translation>
    </message>
    <message id="action.create">
        <source>Create</source>
        <translation>建立</translation>
    </message>
    <message id="action.rename">
        <source>Rename</source>
        <translation>重新命名</translation>
    </message>
    <message id="action.save">
        <source>Save</source>
        <translation>儲存</translation>
    </message>
    <message id="action.export">
        <source>Export</source>
        <translation>匯出</translation>
    </message>
    <message id="action.fetch">
        <source>Fetch</source>
        <translation>擷取</translation>
    </message>
    <message id="action.pull">
        <source>Pull</source>
        <translation>拉取</translation>
    </message>
    <message id="action.push">
        <source>Push</source>
        <translation>推送</translation>
    </message>
    <message id="action.clone">
        <source>Clone</source>
        <translation>複製</translation>
    </message>
    <message id="action.initialize">
        <source>Initialize</source>
        <translation>初始化</translation>
    </message>
    <message id="action.choose">
        <source>Choose</source>
        <translation>選擇</translation>
    </message>
    <message id="action.choose_ellipsis">
        <source>Choose...</source>
        <translation>選擇...</translation>
    </message>
    <message id="action.close">
        <source>Close</source>
        <translation>關閉</translation>
    </message>
    <message id="action.copy_path">
        <source>Copy Path</source>
        <translation>複製路徑</translation>
    </message>
    <message id="action.open_in_finder">
        <source>Show in File Manager</source>
        <translation>在檔案管理員中顯示</translation>
    </message>
    <message id="action.open_in_terminal">
        <source>Open in Terminal</source>
        <translation>在終端機中開啟</translation>
    </message>
    <message id="action.feedback">
        <source>Feedback</source>
        <translation>意見回饋</translation>
    </message>
    <message id="action.settings">
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message id="action.undo">
        <source>Undo</source>
        <translation>復原</translation>
    </message>
    <message id="action.redo">
        <source>Redo</source>
        <translation>重做</translation>
    </message>
    <message id="action.cancel_operation">
        <source>Cancel Operation</source>
        <translation>取消操作</translation>
    </message>
    <message id="action.launch">
        <source>Launch</source>
        <translation>啟動</translation>
    </message>
    <message id="action.repair_git_index">
        <source>Repair Index</source>
        <translation>修復索引</translation>
    </message>
    <message id="action.repair_git_index_ellipsis">
        <source>Repair Git Index…</source>
        <translation>修復 Git 索引…</translation>
    </message>
    <message id="action.restart_fsmonitor">
        <source>Restart FSMonitor</source>
        <translation>重啟 FSMonitor</translation>
    </message>
    <message id="action.restart_fsmonitor_ellipsis">
        <source>Restart FSMonitor…</source>
        <translation>重啟 FSMonitor…</translation>
    </message>
    <message id="dialog.repair_git_index.title">
        <source>Repair Git Index?</source>
        <translation>要修復 Git 索引嗎？</translation>
    </message>
    <message id="dialog.repair_git_index.warning">
        <source>Rebuilds a confirmed corrupt index from HEAD and saves a separate backup of the original. Working-tree files stay intact; staged-but-uncommitted changes may be lost. Any existing index.lock blocks repair. Close other Git tools first; only remove a leftover lock manually after confirming its writer has stopped.</source>
        <translation>從 HEAD 重建已確認損壞的索引，並單獨儲存原索引的備份。工作區檔案保持不變；已暫存但未提交的變更可能會遺失。任何現有的 index.lock 都會阻止修復。請先關閉其他 Git 工具；只有在確認寫入處理程序已停止後，才可手動刪除殘留的鎖檔案。</translation>
    </message>
    <message id="dialog.restart_fsmonitor.title">
        <source>Restart FSMonitor?</source>
        <translation>要重啟 FSMonitor 嗎？</translation>
    </message>
    <message id="dialog.restart_fsmonitor.warning">
        <source>Asks Git to stop and restart its built-in fsmonitor daemon. Git manages its IPC files and locks. Use this when status is slow or Git reports fsmonitor IPC errors. Other Git tools sharing this repository may briefly re-scan until the daemon is watching again.</source>
        <translation>請求 Git 停止並重啟其內建的 fsmonitor 常駐程式。Git 會管理其 IPC 檔案和鎖。當狀態讀取緩慢或 Git 報告 fsmonitor IPC 錯誤時使用。共享此儲存庫的其他 Git 工具可能會短暫重新掃描，直到常駐程式重新開始監視。</translation>
    </message>
    <message id="error.git">
        <source>Git Error</source>
        <translation>Git 錯誤</translation>
    </message>
    <message id="error.unknown">
        <source>Unknown error</source>
        <translation>未知錯誤</translation>
    </message>
    <message id="error.repository_not_open">
        <source>No repository is open.</source>
        <translation>沒有開啟的儲存庫。</translation>
    </message>
    <message id="state.locked">
        <source>Locked</source>
        <translation>已鎖定</translation>
    </message>
    <message id="refresh.title">
        <source>Automatic Refresh</source>
        <translation>自動重新整理</translation>
    </message>
    <message id="refresh.enabled">
        <source>Automatically refresh repositories</source>
        <translation>自動重新整理儲存庫</translation>
    </message>
    <message id="refresh.help">
        <source>When paused, use Ctrl+R or F5 to refresh. Git operations still update their results.</source>
        <translation>暫停時，請使用 Ctrl+R 或 F5 重新整理。Git 操作仍會更新其結果。</translation>
    </message>
    <message id="refresh.pause">
        <source>Pause Automatic Refresh</source>
        <translation>暫停自動重新整理</translation>
    </message>
    <message id="refresh.resume">
        <source>Resume Automatic Refresh</source>
        <translation>恢復自動重新整理</translation>
    </message>
    <message id="toolbar.branch">
        <source>Branch</source>
        <translation>分支</translation>
    </message>
    <message id="toolbar.finder">
        <source>File Manager</source>
        <translation>檔案管理員</translation>
    </message>
    <message id="toolbar.terminal">
        <source>Terminal</source>
        <translation>終端機</translation>
    </message>
    <message id="toolbar.log">
        <source>Log</source>
        <translation>日誌</translation>
    </message>
    <message id="appearance.section">
        <source>Appearance</source>
        <translation>外觀</translation>
    </message>
    <message id="appearance.follow_system">
        <source>System</source>
        <translation>跟隨系統</translation>
    </message>
    <message id="appearance.light">
        <source>Light</source>
        <translation>淺色</translation>
    </message>
    <message id="appearance.dark">
        <source>Dark</source>
        <translation>深色</translation>
    </message>
    <message id="language.section">
        <source>Language</source>
        <translation>語言</translation>
    </message>
    <message id="language.system">
        <source>System</source>
        <translation>跟隨系統</translation>
    </message>
    <message id="language.english">
        <source>English</source>
        <translation>English</translation>
    </message>
    <message id="language.simplified_chinese">
        <source>简体</source>
        <translation>简体</translation>
    </message>
    <message id="language.traditional_chinese">
        <source>繁體</source>
        <translation>繁體</translation>
    </message>
    <message id="language.restart_hint">
        <source>Corvane restarts when you change the language so all windows update.</source>
        <translation>變更語言後 Corvane 會重新啟動，以便所有視窗都得到更新。</translation>
    </message>
    <message id="language.restart_failed">
        <source>Corvane couldn’t restart. The new language takes effect the next time you open Corvane.</source>
        <translation>Corvane 無法重新啟動。新語言將在下次開啟 Corvane 時生效。</translation>
    </message>
    <message id="feedback.send_email">
        <source>Send Email</source>
        <translation>傳送電子郵件</translation>
    </message>
    <message id="feedback.copy_email_address">
        <source>Copy Email Address</source>
        <translation>複製電子郵件地址</translation>
    </message>
    <message id="help.parallel_recovery">
        <source>Create a Worktree from a remote branch menu or the Worktrees page. Choose a new branch with explicit upstream tracking, an available local branch, or detached HEAD. Open it in Corvane to keep the original workspace open; a sandboxed build may request folder authorization. Remove or switch an associated worktree before deleting its branch. Reflog shows HEAD or all visible reference events. Recover as New Branch preserves your current branch, index and files; it cannot recover expired objects or discarded uncommitted changes.</source>
        <translation>從遠端分支選單或「工作樹」頁面建立工作樹。可選擇帶有顯式上游追蹤的新分支、可用的本機分支或分離的 HEAD。在 Corvane 中開啟它，可保持原工作空間處於開啟狀態；沙箱化的版本可能會請求資料夾授權。刪除分支前，請先移除或切換與其關聯的工作樹。參照日誌顯示 HEAD 或所有可見參照的事件。「恢復為新分支」會保留你目前的分支、索引和檔案；它無法恢復已過期的物件或已捨棄的未提交變更。</translation>
    </message>
    <message id="help.menu_title">
        <source>Corvane Help</source>
        <translation>Corvane 說明</translation>
    </message>
    <message id="help.open_title">
        <source>Open a Repository</source>
        <translation>開啟儲存庫</translation>
    </message>
    <message id="help.daily_title">
        <source>Daily Workflow</source>
        <translation>日常工作流程</translation>
    </message>
    <message id="help.daily_body">
        <source>Review File Status, stage files or hunks, write a commit message, then commit. Fetch, Pull, and Push are available from the toolbar and the Repository menu. Danger actions such as discard, hard reset, and force-with-lease ask for confirmation.</source>
        <translation>檢視檔案狀態，暫存檔案或區塊，編寫提交說明，然後提交。擷取、拉取和推送可從工具列和「儲存庫」選單中使用。捨棄、硬重設和安全強制推送等危險操作會請求確認。</translation>
    </message>
    <message id="help.updates_title">
        <source>Updates</source>
        <translation>更新</translation>
    </message>
    <message id="status.discarding_patch">
        <source>Discarding selected changes...</source>
        <translation>正在捨棄所選變更...</translation>
    </message>
    <message id="status.discarded_patch">
        <source>Discarded selected changes</source>
        <translation>已捨棄所選變更</translation>
    </message>
    <message id="status.patch_reading">
        <source>Reading Patch...</source>
        <translation>正在讀取修補檔...</translation>
    </message>
    <message id="status.patch_read_failed">
        <source>Unable to read Patch</source>
        <translation>無法讀取修補檔</translation>
    </message>
    <message id="status.patch_ready">
        <source>Patch is ready to apply</source>
        <translation>修補檔已可套用</translation>
    </message>
    <message id="status.patch_check_cancelled">
        <source>Patch check cancelled</source>
        <translation>修補檔檢查已取消</translation>
    </message>
    <message id="status.patch_applying">
        <source>Applying Patch...</source>
        <translation>正在套用修補檔...</translation>
    </message>
    <message id="status.patch_applied">
        <source>Patch applied</source>
        <translation>修補檔已套用</translation>
    </message>
    <message id="status.patch_apply_failed">
        <source>Unable to apply Patch</source>
        <translation>無法套用修補檔</translation>
    </message>
    <message id="status.patch_generating">
        <source>Generating Patch...</source>
        <translation>正在產生修補檔...</translation>
    </message>
    <message id="status.patch_exporting">
        <source>Exporting Patch...</source>
        <translation>正在匯出修補檔...</translation>
    </message>
    <message id="status.patch_copied">
        <source>Patch copied</source>
        <translation>修補檔已複製</translation>
    </message>
    <message id="status.patch_export_cancelled">
        <source>Patch export cancelled</source>
        <translation>修補檔匯出已取消</translation>
    </message>
    <message id="status.patch_export_failed">
        <source>Unable to export Patch</source>
        <translation>無法匯出修補檔</translation>
    </message>
    <message id="status.exporting_diagnostics">
        <source>Exporting diagnostics...</source>
        <translation>正在匯出診斷資訊...</translation>
    </message>
    <message id="status.diagnostics_exported">
        <source>Diagnostics exported</source>
        <translation>診斷資訊已匯出</translation>
    </message>
    <message id="status.diagnostics_export_failed">
        <source>Unable to export diagnostics</source>
        <translation>無法匯出診斷資訊</translation>
    </message>
    <message id="status.creating_worktree">
        <source>Creating worktree...</source>
        <translation>正在建立工作樹...</translation>
    </message>
    <message id="status.worktree_created">
        <source>Worktree created</source>
        <translation>工作樹已建立</translation>
    </message>
    <message id="status.removing_worktree">
        <source>Removing worktree...</source>
        <translation>正在移除工作樹...</translation>
    </message>
    <message id="status.worktree_removed">
        <source>Worktree removed</source>
        <translation>工作樹已移除</translation>
    </message>
    <message id="status.initializing_submodule">
        <source>Initializing submodule...</source>
        <translation>正在初始化子模組...</translation>
    </message>
    <message id="status.updating_submodule">
        <source>Updating submodule...</source>
        <translation>正在更新子模組...</translation>
    </message>
    <message id="status.syncing_submodule">
        <source>Syncing submodule...</source>
        <translation>正在同步子模組...</translation>
    </message>
    <message id="status.submodule_completed">
        <source>Submodule operation completed</source>
        <translation>子模組操作已完成</translation>
    </message>
    <message id="status.running_lfs">
        <source>Running Git LFS...</source>
        <translation>正在執行 Git LFS...</translation>
    </message>
    <message id="status.lfs_completed">
        <source>Git LFS operation completed</source>
        <translation>Git LFS 操作已完成</translation>
    </message>
    <message id="status.undoing">
        <source>Undoing...</source>
        <translation>正在復原...</translation>
    </message>
    <message id="status.redoing">
        <source>Redoing...</source>
        <translation>正在重做...</translation>
    </message>
    <message id="status.undo_completed">
        <source>Undo completed</source>
        <translation>復原完成</translation>
    </message>
    <message id="status.redo_completed">
        <source>Redo completed</source>
        <translation>重做完成</translation>
    </message>
    <message id="status.starting_interactive_rebase">
        <source>Starting interactive rebase...</source>
        <translation>正在開始互動式重定基底...</translation>
    </message>
    <message id="status.interactive_rebase_completed">
        <source>Interactive rebase completed</source>
        <translation>互動式重定基底已完成</translation>
    </message>
    <message id="status.cloning_repository">
        <source>Cloning repository...</source>
        <translation>正在複製儲存庫...</translation>
    </message>
    <message id="status.clone_failed">
        <source>Clone failed</source>
        <translation>複製失敗</translation>
    </message>
    <message id="status.clone_cancelled">
        <source>Clone cancelled</source>
        <translation>複製已取消</translation>
    </message>
    <message id="status.initializing_repository">
        <source>Initializing repository...</source>
        <translation>正在初始化儲存庫...</translation>
    </message>
    <message id="status.initialize_repository_failed">
        <source>Repository initialization failed</source>
        <translation>儲存庫初始化失敗</translation>
    </message>
    <message id="status.commit_cancelled">
        <source>Commit cancelled</source>
        <translation>提交已取消</translation>
    </message>
    <message id="status.external_tool_failed">
        <source>External tool failed</source>
        <translation>外部工具執行失敗</translation>
    </message>
    <message id="status.creating_stash">
        <source>Stashing changes...</source>
        <translation>正在儲藏變更...</translation>
    </message>
    <message id="status.created_stash">
        <source>Changes stashed</source>
        <translation>變更已儲藏</translation>
    </message>
    <message id="status.tag_delete_cancelled">
        <source>Tag deletion cancelled</source>
        <translation>標籤刪除已取消</translation>
    </message>
    <message id="status.tag_remote_cancelled">
        <source>Remote tag operation cancelled</source>
        <translation>遠端標籤操作已取消</translation>
    </message>
    <message id="status.repairing_git_index">
        <source>Repairing Git index…</source>
        <translation>正在修復 Git 索引…</translation>
    </message>
    <message id="status.git_index_rebuilt">
        <source>Git index rebuilt from HEAD</source>
        <translation>已從 HEAD 重建 Git 索引</translation>
    </message>
    <message id="status.git_index_lock_removed">
        <source>Removed stale index.lock</source>
        <translation>已刪除過期的 index.lock</translation>
    </message>
    <message id="status.git_index_already_healthy">
        <source>Git index is healthy</source>
        <translation>Git 索引狀態正常</translation>
    </message>
    <message id="status.git_index_repair_failed">
        <source>Git index repair failed</source>
        <translation>Git 索引修復失敗</translation>
    </message>
    <message id="status.restarting_fsmonitor">
        <source>Restarting FSMonitor…</source>
        <translation>正在重啟 FSMonitor…</translation>
    </message>
    <message id="status.fsmonitor_restarted">
        <source>FSMonitor daemon restarted</source>
        <translation>FSMonitor 常駐程式已重啟</translation>
    </message>
    <message id="status.fsmonitor_not_enabled">
        <source>FSMonitor is not enabled for this repository</source>
        <translation>此儲存庫未啟用 FSMonitor</translation>
    </message>
    <message id="status.fsmonitor_restart_failed">
        <source>FSMonitor restart failed</source>
        <translation>FSMonitor 重啟失敗</translation>
    </message>
    <message id="status.fsmonitor_degraded">
        <source>FSMonitor unavailable; using a full status scan</source>
        <translation>FSMonitor 不可用；正在完整掃描狀態</translation>
    </message>
    <message id="status.opening_repository">
        <source>Opening repository...</source>
        <translation>正在開啟儲存庫...</translation>
    </message>
    <message id="status.unable_to_open_repository">
        <source>Unable to open repository</source>
        <translation>無法開啟儲存庫</translation>
    </message>
    <message id="status.repository_authorization_required">
        <source>Authorize this folder again with Open Repository to restore access.</source>
        <translation>請透過「開啟儲存庫」重新授權此資料夾以恢復存取。</translation>
    </message>
    <message id="status.refreshing">
        <source>Refreshing...</source>
        <translation>正在重新整理...</translation>
    </message>
    <message id="status.refresh_failed">
        <source>Refresh failed</source>
        <translation>重新整理失敗</translation>
    </message>
    <message id="status.staging_selected_hunk">
        <source>Staging selected hunk...</source>
        <translation>正在暫存所選區塊...</translation>
    </message>
    <message id="status.unstaging_selected_hunk">
        <source>Unstaging selected hunk...</source>
        <translation>正在取消暫存所選區塊...</translation>
    </message>
    <message id="status.committing">
        <source>Committing...</source>
        <translation>正在提交...</translation>
    </message>
    <message id="status.commit_failed">
        <source>Commit failed</source>
        <translation>提交失敗</translation>
    </message>
    <message id="status.git_operation_failed">
        <source>Git operation failed</source>
        <translation>Git 操作失敗</translation>
    </message>
    <message id="status.working_tree_clean">
        <source>Working tree clean</source>
        <translation>工作區乾淨</translation>
    </message>
    <message id="status.branch_delete_cancelled">
        <source>Branch delete cancelled</source>
        <translation>分支刪除已取消</translation>
    </message>
    <message id="git_runtime.checking">
        <source>Checking Git...</source>
        <translation>正在檢查 Git...</translation>
    </message>
    <message id="git_runtime.unavailable">
        <source>Git is unavailable</source>
        <translation>Git 不可用</translation>
    </message>
    <message id="git_runtime.incompatible">
        <source>Git needs to be updated</source>
        <translation>Git 需要更新</translation>
    </message>
    <message id="git_runtime.installation_guide">
        <source>How to Install Git</source>
        <translation>如何安裝 Git</translation>
    </message>
    <message id="git_runtime.executable">
        <source>Git Executable</source>
        <translation>Git 可執行檔</translation>
    </message>
    <message id="git_runtime.command_line_tools">
        <source>System Git</source>
        <translation>系統 Git</translation>
    </message>
    <message id="git_runtime.xcode">
        <source>System Git (/usr/bin/git)</source>
        <translation>系統 Git（/usr/bin/git）</translation>
    </message>
    <message id="git_runtime.choose_executable">
        <source>Choose Git Executable</source>
        <translation>選擇 Git 可執行檔</translation>
    </message>
    <message id="git_runtime.not_executable">
        <source>The selected file is not executable.</source>
        <translation>所選檔案不可執行。</translation>
    </message>
    <message id="git_runtime.resolved_path">
        <source>Resolved Path</source>
        <translation>解析後的路徑</translation>
    </message>
    <message id="git_runtime.version">
        <source>Version</source>
        <translation>版本</translation>
    </message>
    <message id="git_runtime.code_signature">
        <source>Executable Check</source>
        <translation>可執行檔檢查</translation>
    </message>
    <message id="git_runtime.signature_valid">
        <source>Valid</source>
        <translation>有效</translation>
    </message>
    <message id="git_runtime.signature_unsigned">
        <source>Unsigned</source>
        <translation>未簽名</translation>
    </message>
    <message id="git_runtime.signing_identifier">
        <source>Signing Identifier</source>
        <translation>簽署識別碼</translation>
    </message>
    <message id="git_runtime.team_identifier">
        <source>Team Identifier</source>
        <translation>團隊識別碼</translation>
    </message>
    <message id="git_runtime.active">
        <source>Active Git Executable</source>
        <translation>目前使用的 Git 可執行檔</translation>
    </message>
    <message id="git_runtime.executable_checked">
        <source>Regular file with an execute bit; git --version answered</source>
        <translation>具執行權限的一般檔案；git --version 已回應</translation>
    </message>
    <message id="git_runtime.package">
        <source>Package</source>
        <translation>套件</translation>
    </message>
    <message id="git_runtime.busy">
        <source>Wait for the Git work in open repositories to finish before changing Git.</source>
        <translation>請等待已開啟儲存庫中的 Git 操作完成後再更換 Git。</translation>
    </message>
    <message id="update.check">
        <source>Check for Updates…</source>
        <translation>檢查更新…</translation>
    </message>
    <message id="update.title">
        <source>Software Updates</source>
        <translation>軟體更新</translation>
    </message>
    <message id="update.automatic_checks">
        <source>Automatically check for updates</source>
        <translation>自動檢查更新</translation>
    </message>
    <message id="update.automatic_checks_future">
        <source>Automatically check for updates in the future</source>
        <translation>以後自動檢查更新</translation>
    </message>
    <message id="update.restart_hint">
        <source>When enabled, Corvane checks at each launch and periodically. You choose whether to install; restarting waits for active Git write operations.</source>
        <translation>啟用後，Corvane 會在每次啟動時及定期檢查更新。是否安裝由你決定；重新啟動會等待正在進行的 Git 寫入操作完成。</translation>
    </message>
    <message id="update.configuration_unavailable">
        <source>No update feed is configured. Corvane is updated through your system's packages.</source>
        <translation>未設定更新來源。Corvane 透過系統套件進行更新。</translation>
    </message>
    <message id="update.available">
        <source>Corvane %@ is available.</source>
        <translation>Corvane %@ 已可使用。</translation>
    </message>
    <message id="update.up_to_date">
        <source>Corvane is up to date.</source>
        <translation>Corvane 已是最新版本。</translation>
    </message>
    <message id="update.open_download_page">
        <source>Open Download Page</source>
        <translation>開啟下載頁面</translation>
    </message>
    <message id="update.signature_refused">
        <source>The update feed's signature does not verify with the configured signing key. Nothing was downloaded or installed.</source>
        <translation>更新來源的簽章無法通過所設定的簽章金鑰驗證。未下載或安裝任何內容。</translation>
    </message>
    <message id="update.feed_unreadable">
        <source>The update feed could not be read: %@</source>
        <translation>無法讀取更新來源：%@</translation>
    </message>
    <message id="update.feed_timed_out">
        <source>The update feed could not be read: the server did not answer in time.</source>
        <translation>無法讀取更新來源：伺服器未及時回應。</translation>
    </message>
    <message id="update.feed_malformed">
        <source>The update feed does not name a version and an https download page, so it was not used.</source>
        <translation>更新來源未指明版本和 https 下載頁面，因此未被使用。</translation>
    </message>
    <message id="update.feed_address_refused">
        <source>The update feed's address must begin with https:// or file://.</source>
        <translation>更新來源的位址必須以 https:// 或 file:// 開頭。</translation>
    </message>
    <message id="update.signing_key_invalid">
        <source>The update signing key in the settings is not a base64 Ed25519 public key, so updates are off.</source>
        <translation>設定中的更新簽章金鑰不是 base64 編碼的 Ed25519 公開金鑰，因此更新已關閉。</translation>
    </message>
    <message id="diagnostics.export">
        <source>Export Diagnostics</source>
        <translation>匯出診斷資訊</translation>
    </message>
    <message id="diagnostics.included">
        <source>Included</source>
        <translation>包含</translation>
    </message>
    <message id="diagnostics.excluded">
        <source>Excluded</source>
        <translation>不包含</translation>
    </message>
    <message id="diagnostics.system_info">
        <source>App, Linux, and Git versions</source>
        <translation>應用程式、Linux 和 Git 版本</translation>
    </message>
    <message id="diagnostics.status_counts">
        <source>Repository state counts</source>
        <translation>儲存庫狀態計數</translation>
    </message>
    <message id="diagnostics.command_metrics">
        <source>Command type, duration, exit code, and byte counts</source>
        <translation>指令類型、耗時、結束代碼和位元組數</translation>
    </message>
    <message id="diagnostics.cache_usage">
        <source>Cache usage and configured budget</source>
        <translation>快取使用量和設定的預算</translation>
    </message>
    <message id="diagnostics.repository_paths">
        <source>Repository and file paths</source>
        <translation>儲存庫和檔案路徑</translation>
    </message>
    <message id="diagnostics.remote_urls">
        <source>Remote URLs and credentials</source>
        <translation>遠端 URL 和憑證</translation>
    </message>
    <message id="diagnostics.commit_messages">
        <source>Commit messages and branch names</source>
        <translation>提交說明和分支名稱</translation>
    </message>
    <message id="diagnostics.diff_contents">
        <source>Diff and file contents</source>
        <translation>差異和檔案內容</translation>
    </message>
    <message id="diagnostics.command_output">
        <source>Command text, stdout, and stderr</source>
        <translation>指令文字、標準輸出和標準錯誤</translation>
    </message>
    <message id="diagnostics.include_sensitive_command_details">
        <source>Include unredacted Git commands, stdout, and stderr</source>
        <translation>包含未遮蔽的 Git 指令、標準輸出和標準錯誤</translation>
    </message>
    <message id="diagnostics.sensitive_content_warning">
        <source>May contain repository paths, remote URLs, branch names, commit messages, and credentials. Review the report before sharing.</source>
        <translation>可能包含儲存庫路徑、遠端 URL、分支名稱、提交說明和憑證。分享前請檢查報告。</translation>
    </message>
    <message id="external.editor">
        <source>External Editor</source>
        <translation>外部編輯器</translation>
    </message>
    <message id="external.diff_tool">
        <source>External Diff Tool</source>
        <translation>外部差異工具</translation>
    </message>
    <message id="external.merge_tool">
        <source>External Merge Tool</source>
        <translation>外部合併工具</translation>
    </message>
    <message id="external.open_editor">
        <source>Open in External Editor</source>
        <translation>在外部編輯器中開啟</translation>
    </message>
    <message id="external.open_diff">
        <source>Open External Diff Tool</source>
        <translation>開啟外部差異工具</translation>
    </message>
    <message id="external.open_merge">
        <source>Open External Merge Tool</source>
        <translation>開啟外部合併工具</translation>
    </message>
    <message id="external.application">
        <source>Application</source>
        <translation>應用程式</translation>
    </message>
    <message id="external.executable">
        <source>Executable</source>
        <translation>可執行檔</translation>
    </message>
    <message id="external.arguments">
        <source>Arguments (one per line)</source>
        <translation>參數（每行一個）</translation>
    </message>
    <message id="external.system_editor">
        <source>System Text Editor</source>
        <translation>系統文字編輯器</translation>
    </message>
    <message id="external.custom">
        <source>Custom</source>
        <translation>自訂</translation>
    </message>
    <message id="command_palette.title">
        <source>Command Palette</source>
        <translation>指令面板</translation>
    </message>
    <message id="command_palette.search">
        <source>Search commands, branches, tags, stashes, and worktrees</source>
        <translation>搜尋指令、分支、標籤、儲藏和工作樹</translation>
    </message>
    <message id="command_palette.no_results">
        <source>No Matching Commands</source>
        <translation>沒有符合的指令</translation>
    </message>
    <message id="command_palette.no_results_description">
        <source>Try a command name, repository, branch, tag, stash, or worktree.</source>
        <translation>請嘗試輸入指令名稱、儲存庫、分支、標籤、儲藏或工作樹。</translation>
    </message>
    <message id="command_palette.category.navigation">
        <source>Navigation</source>
        <translation>導覽</translation>
    </message>
    <message id="command_palette.category.maintenance">
        <source>Maintenance</source>
        <translation>維護</translation>
    </message>
    <message id="command_palette.disabled.repository_required">
        <source>Open a repository first</source>
        <translation>請先開啟一個儲存庫</translation>
    </message>
    <message id="command_palette.disabled.operation_in_progress">
        <source>A repository operation is in progress</source>
        <translation>儲存庫操作正在進行中</translation>
    </message>
    <message id="command_palette.disabled.unavailable_in_context">
        <source>Not available in the current context</source>
        <translation>在目前上下文中不可用</translation>
    </message>
    <message id="command_palette.disabled.git_unavailable">
        <source>Git is unavailable</source>
        <translation>Git 不可用</translation>
    </message>
    <message id="command_palette.disabled.current_repository">
        <source>Current repository</source>
        <translation>目前儲存庫</translation>
    </message>
    <message id="command_palette.disabled.current_branch">
        <source>Current branch</source>
        <translation>目前分支</translation>
    </message>
    <message id="command_palette.disabled.current_worktree">
        <source>Current worktree</source>
        <translation>目前工作樹</translation>
    </message>
    <message id="command_log.title">
        <source>Command Log</source>
        <translation>指令日誌</translation>
    </message>
    <message id="command_log.refresh">
        <source>Refresh Command Log</source>
        <translation>重新整理指令日誌</translation>
    </message>
    <message id="command_log.clear">
        <source>Clean</source>
        <translation>清理</translation>
    </message>
    <message id="command_log.copy">
        <source>Copy Redacted Command and Output</source>
        <translation>複製已遮蔽的指令和輸出</translation>
    </message>
    <message id="command_log.loading">
        <source>Loading command log...</source>
        <translation>正在載入指令日誌...</translation>
    </message>
    <message id="command_log.unavailable">
        <source>Command Log Unavailable</source>
        <translation>指令日誌不可用</translation>
    </message>
    <message id="command_log.empty">
        <source>No Commands</source>
        <translation>沒有指令</translation>
    </message>
    <message id="command_log.empty_description">
        <source>Git commands run for this repository will appear here.</source>
        <translation>為此儲存庫執行的 Git 指令將顯示在這裡。</translation>
    </message>
    <message id="command_log.select">
        <source>Select a Command</source>
        <translation>選擇一條指令</translation>
    </message>
    <message id="command_log.select_description">
        <source>Choose a command to inspect its redacted output.</source>
        <translation>選擇一條指令以檢視其遮蔽後的輸出。</translation>
    </message>
    <message id="command_log.command">
        <source>Command</source>
        <translation>指令</translation>
    </message>
    <message id="command_log.stdout">
        <source>Standard Output</source>
        <translation>標準輸出</translation>
    </message>
    <message id="command_log.stderr">
        <source>Standard Error</source>
        <translation>標準錯誤</translation>
    </message>
    <message id="command_log.succeeded">
        <source>Succeeded</source>
        <translation>成功</translation>
    </message>
    <message id="command_log.failed">
        <source>Failed</source>
        <translation>失敗</translation>
    </message>
    <message id="command_log.cancelled">
        <source>Cancelled</source>
        <translation>已取消</translation>
    </message>
    <message id="command_log.timed_out">
        <source>Timed Out</source>
        <translation>已逾時</translation>
    </message>
    <message id="command_log.truncated">
        <source>Output Truncated</source>
        <translation>輸出已截斷</translation>
    </message>
    <message id="image_preview.zoom_in">
        <source>Zoom In</source>
        <translation>放大</translation>
    </message>
    <message id="image_preview.zoom_out">
        <source>Zoom Out</source>
        <translation>縮小</translation>
    </message>
    <message id="image_preview.fit">
        <source>Fit to Window</source>
        <translation>適合視窗</translation>
    </message>
    <message id="image_preview.size">
        <source>100% Preview Size</source>
        <translation>100% 預覽大小</translation>
    </message>
    <message id="image_preview.navigation_hint">
        <source>Ctrl+scroll to zoom. Scroll or drag to pan. Double-click to fit the image.</source>
        <translation>按住 Ctrl 捲動以縮放。捲動或拖曳以平移。雙擊以適合影像大小。</translation>
    </message>
    <message id="file_preview.deferred">
        <source>This file is not loaded automatically. Click Preview to load the complete file.</source>
        <translation>此檔案不會自動載入。按一下「預覽」以載入完整個檔案。</translation>
    </message>
    <message id="file_preview.over_limit">
        <source>This file exceeds the automatic preview limit. Click Preview to load the complete file.</source>
        <translation>此檔案超過自動預覽的上限。按一下「預覽」以載入完整個檔案。</translation>
    </message>
    <message id="file_preview.zoom">
        <source>Zoom</source>
        <translation>縮放</translation>
    </message>
    <message id="file_preview.extract">
        <source>Extract…</source>
        <translation>解壓縮…</translation>
    </message>
    <message id="file_preview.extract_destination">
        <source>Choose a location for a new folder containing the extracted files.</source>
        <translation>為包含解壓縮檔案的新資料夾選擇位置。</translation>
    </message>
    <message id="file_preview.reveal">
        <source>Show in File Manager</source>
        <translation>在檔案管理員中顯示</translation>
    </message>
    <message id="file_preview.open_default">
        <source>Open with Default Application</source>
        <translation>使用預設應用程式開啟</translation>
    </message>
    <message id="pdf_preview.pages">
        <source>PDF Pages</source>
        <translation>PDF 頁面</translation>
    </message>
    <message id="pdf_preview.navigation_hint">
        <source>Scroll vertically to read all pages. Use Ctrl+scroll or the buttons to zoom.</source>
        <translation>垂直捲動以閱讀所有頁面。按住 Ctrl 捲動或使用按鈕進行縮放。</translation>
    </message>
    <message id="pdf_preview.missing">
        <source>No PDF in this revision</source>
        <translation>此修訂中沒有 PDF</translation>
    </message>
    <message id="pdf_preview.load_failed">
        <source>Unable to preview PDF</source>
        <translation>無法預覽 PDF</translation>
    </message>
    <message id="pdf_preview.locked">
        <source>Password-protected PDF</source>
        <translation>受密碼保護的 PDF</translation>
    </message>
    <message id="pdf_preview.too_large">
        <source>Incomplete PDF</source>
        <translation>不完整的 PDF</translation>
    </message>
    <message id="pdf_preview.too_large_description">
        <source>A partial PDF cannot be displayed. Reload the complete file using Preview.</source>
        <translation>無法顯示不完整的 PDF。請使用「預覽」重新載入完整個檔案。</translation>
    </message>
    <message id="file_inspection.history">
        <source>File History</source>
        <translation>檔案歷史</translation>
    </message>
    <message id="file_inspection.blame">
        <source>Blame</source>
        <translation>追溯</translation>
    </message>
    <message id="file_inspection.content">
        <source>Content</source>
        <translation>內容</translation>
    </message>
    <message id="file_inspection.working_tree">
        <source>Working Tree</source>
        <translation>工作區</translation>
    </message>
    <message id="file_inspection.include_local_changes">
        <source>Include Local Changes</source>
        <translation>包括本機變更</translation>
    </message>
    <message id="file_inspection.follow">
        <source>Includes history before renames</source>
        <translation>包含重新命名之前的歷史</translation>
    </message>
    <message id="file_inspection.incomplete">
        <source>History is incomplete</source>
        <translation>歷史不完整</translation>
    </message>
    <message id="file_inspection.waiting_paths">
        <source>Waiting for rename paths to load the diff</source>
        <translation>正在等待重新命名路徑以載入差異</translation>
    </message>
    <message id="file_inspection.uncommitted">
        <source>Uncommitted</source>
        <translation>未提交</translation>
    </message>
    <message id="file_inspection.locally_deleted">
        <source>Locally Deleted</source>
        <translation>已在本機刪除</translation>
    </message>
    <message id="file_inspection.truncated">
        <source>Blame is limited to 50,000 lines and 16 MiB of Git output.</source>
        <translation>追溯最多顯示 50,000 行和 16 MiB 的 Git 輸出。</translation>
    </message>
    <message id="file_inspection.binary">
        <source>Blame is unavailable for binary files.</source>
        <translation>二進位檔案無法追溯。</translation>
    </message>
    <message id="file_inspection.empty">
        <source>No history for this path at the selected revision.</source>
        <translation>在所選修訂中，此路徑沒有歷史。</translation>
    </message>
    <message id="file_inspection.commit">
        <source>View Commit</source>
        <translation>檢視提交</translation>
    </message>
    <message id="file_inspection.line">
        <source>Line</source>
        <translation>行</translation>
    </message>
    <message id="file_finder.title">
        <source>Find Repository File…</source>
        <translation>尋找儲存庫檔案…</translation>
    </message>
    <message id="file_finder.toolbar">
        <source>Find File</source>
        <translation>尋找檔案</translation>
    </message>
    <message id="file_finder.search">
        <source>Search file names or paths</source>
        <translation>搜尋檔名或路徑</translation>
    </message>
    <message id="file_finder.scope">
        <source>Tracked files in the Index. New files may have no history. Submodule contents are excluded.</source>
        <translation>索引中的已追蹤檔案。新檔案可能沒有歷史。不包括子模組的內容。</translation>
    </message>
    <message id="file_finder.bare_scope">
        <source>Files in HEAD. Submodule contents are excluded.</source>
        <translation>HEAD 中的檔案。不包括子模組的內容。</translation>
    </message>
    <message id="file_finder.limited">
        <source>Top 200 matches. Refine your search.</source>
        <translation>僅顯示前 200 個符合項目。請縮小搜尋條件。</translation>
    </message>
    <message id="file_finder.loading">
        <source>Searching repository files…</source>
        <translation>正在搜尋儲存庫檔案…</translation>
    </message>
    <message id="file_finder.failed">
        <source>Unable to Search Files</source>
        <translation>無法搜尋檔案</translation>
    </message>
    <message id="file_finder.empty">
        <source>No Matching Files</source>
        <translation>沒有符合的檔案</translation>
    </message>
    <message id="file_finder.empty_hint">
        <source>Try a file name or part of a path. Untracked files are excluded.</source>
        <translation>請嘗試輸入檔名或部分路徑。不包括未追蹤的檔案。</translation>
    </message>
    <message id="line_history.title">
        <source>Line History</source>
        <translation>行歷史</translation>
    </message>
    <message id="line_history.selection_hint">
        <source>Select continuous lines in a committed snapshot. Turn off Include Local Changes first.</source>
        <translation>請在已提交的快照中選擇連續的行。請先關閉「包括本機變更」。</translation>
    </message>
    <message id="line_history.patch_hint">
        <source>Git’s patch for the selected line range</source>
        <translation>Git 為所選行範圍產生的修補檔</translation>
    </message>
    <message id="line_history.range">
        <source>%1$@ · %2$u–%3$u</source>
        <translation>%1$@ · %2$u–%3$u</translation>
    </message>
    <message id="diff.discard_preview_confirm_one">
        <source>Discard 1 Line Change</source>
        <translation>捨棄 1 處行變更</translation>
    </message>
    <message id="confirmation.repository_changed">
        <source>The repository changed while this question was open. Confirm again if this is still what you want.</source>
        <translation>此問題開啟期間儲存庫已變更。如果仍要執行，請再次確認。</translation>
    </message>
    <message id="feature.not_built">
        <source>This feature is not built yet.</source>
        <translation>此功能尚未建置。</translation>
    </message>
    <message id="file_discard.menu">
        <source>Discard Files…</source>
        <translation>捨棄檔案…</translation>
    </message>
    <message id="action.stage_selection">
        <source>Stage Selection</source>
        <translation>暫存所選內容</translation>
    </message>
    <message id="action.discard_selection">
        <source>Discard Selection</source>
        <translation>捨棄所選內容</translation>
    </message>
    <message id="action.discard_selected_files_one">
        <source>Discard %ld Selected File</source>
        <translation>捨棄 %ld 個所選檔案</translation>
    </message>
    <message id="action.discard_selected_lines_one">
        <source>Discard %ld Selected Line</source>
        <translation>捨棄 %ld 個所選行</translation>
    </message>
    <message id="action.stage_selected_lines_one">
        <source>Stage %ld Selected Line</source>
        <translation>暫存 %ld 個所選行</translation>
    </message>
    <message id="action.unstage_selected_lines_one">
        <source>Unstage %ld Selected Line</source>
        <translation>取消暫存 %ld 個所選行</translation>
    </message>
    <message id="command_log.count_one">
        <source>%ld command</source>
        <translation>%ld 條指令</translation>
    </message>
    <message id="conflict.count_one">
        <source>%ld unresolved conflict</source>
        <translation>%ld 個未解決的衝突</translation>
    </message>
    <message id="diff.selected_lines_one">
        <source>%ld line</source>
        <translation>%ld 行</translation>
    </message>
    <message id="discard.tracked_action_one">
        <source>Discard Changes in %ld Tracked File</source>
        <translation>捨棄 %ld 個已追蹤檔案中的變更</translation>
    </message>
    <message id="discard.untracked_action_one">
        <source>Delete %ld Untracked File</source>
        <translation>刪除 %ld 個未追蹤檔案</translation>
    </message>
    <message id="history.changed_files_one">
        <source>%ld changed file</source>
        <translation>%ld 個已變更檔案</translation>
    </message>
    <message id="history.expand_merge_one">
        <source>Expand Merged Branch (%ld hidden commit)</source>
        <translation>展開合併的分支（%ld 個隱藏的提交）</translation>
    </message>
    <message id="history.loaded_commits_one">
        <source>%ld commit loaded</source>
        <translation>已載入 %ld 個提交</translation>
    </message>
    <message id="patch.affected_files_one">
        <source>%ld affected file</source>
        <translation>%ld 個受影響的檔案</translation>
    </message>
    <message id="submodule.unpublished_one">
        <source>%llu target commit is not reachable from known remote-tracking refs.</source>
        <translation>%llu 個目標提交無法從已知的遠端追蹤參照存取。</translation>
    </message>
    <message id="status.deleted_untracked_one">
        <source>Deleted %ld untracked file</source>
        <translation>已刪除 %ld 個未追蹤檔案</translation>
    </message>
    <message id="status.deleting_untracked_one">
        <source>Deleting %ld untracked file...</source>
        <translation>正在刪除 %ld 個未追蹤檔案...</translation>
    </message>
    <message id="status.discarded_tracked_one">
        <source>Discarded changes in %ld tracked file</source>
        <translation>已捨棄 %ld 個已追蹤檔案中的變更</translation>
    </message>
    <message id="status.discarding_tracked_one">
        <source>Discarding changes in %ld tracked file...</source>
        <translation>正在捨棄 %ld 個已追蹤檔案中的變更...</translation>
    </message>
    <message id="status.loaded_reflog_one">
        <source>Loaded %ld reflog entry</source>
        <translation>已載入 %ld 條參照日誌</translation>
    </message>
    <message id="status.loaded_submodules_one">
        <source>Loaded %ld submodule</source>
        <translation>已載入 %ld 個子模組</translation>
    </message>
    <message id="status.loaded_worktrees_one">
        <source>Loaded %ld worktree</source>
        <translation>已載入 %ld 個工作樹</translation>
    </message>
    <message id="status.staged_files_one">
        <source>Staged %ld file</source>
        <translation>已暫存 %ld 個檔案</translation>
    </message>
    <message id="status.staged_lines_one">
        <source>Staged %ld line</source>
        <translation>已暫存 %ld 行</translation>
    </message>
    <message id="status.staging_files_one">
        <source>Staging %ld file...</source>
        <translation>正在暫存 %ld 個檔案...</translation>
    </message>
    <message id="status.staging_lines_one">
        <source>Staging %ld selected line...</source>
        <translation>正在暫存 %ld 個所選行...</translation>
    </message>
    <message id="status.unstaged_files_one">
        <source>Unstaged %ld file</source>
        <translation>已取消暫存 %ld 個檔案</translation>
    </message>
    <message id="status.unstaged_lines_one">
        <source>Unstaged %ld line</source>
        <translation>已取消暫存 %ld 行</translation>
    </message>
    <message id="status.unstaging_files_one">
        <source>Unstaging %ld file...</source>
        <translation>正在取消暫存 %ld 個檔案...</translation>
    </message>
    <message id="status.unstaging_lines_one">
        <source>Unstaging %ld selected line...</source>
        <translation>正在取消暫存 %ld 個所選行...</translation>
    </message>
    <message id="file_discard.selection_one">
        <source>%ld file selected · %ld untracked</source>
        <translation>已選擇 %ld 個檔案 · %ld 個未追蹤</translation>
    </message>
    <message id="discard.message_tracked_one">
        <source>%1$ld tracked file will be restored. %2$ld untracked files can be permanently deleted. These actions cannot be undone by Corvane.</source>
        <translation>將恢復 %1$ld 個已追蹤檔案。可永久刪除 %2$ld 個未追蹤檔案。Corvane 無法復原這些操作。</translation>
    </message>
    <message id="discard.message_untracked_one">
        <source>%1$ld tracked files will be restored. %2$ld untracked file can be permanently deleted. These actions cannot be undone by Corvane.</source>
        <translation>將恢復 %1$ld 個已追蹤檔案。可永久刪除 %2$ld 個未追蹤檔案。Corvane 無法復原這些操作。</translation>
    </message>
    <message id="discard.message_both_one">
        <source>%1$ld tracked file will be restored. %2$ld untracked file can be permanently deleted. These actions cannot be undone by Corvane.</source>
        <translation>將恢復 %1$ld 個已追蹤檔案。可永久刪除 %2$ld 個未追蹤檔案。Corvane 無法復原這些操作。</translation>
    </message>
    <message id="diff.discard_preview_summary_added_one">
        <source>Remove %d added line · Restore %d deleted lines</source>
        <translation>移除 %d 個新增行 · 恢復 %d 個刪除行</translation>
    </message>
    <message id="diff.discard_preview_summary_deleted_one">
        <source>Remove %d added lines · Restore %d deleted line</source>
        <translation>移除 %d 個新增行 · 恢復 %d 個刪除行</translation>
    </message>
    <message id="diff.discard_preview_summary_both_one">
        <source>Remove %d added line · Restore %d deleted line</source>
        <translation>移除 %d 個新增行 · 恢復 %d 個刪除行</translation>
    </message>
    <message id="patch.already_applied">
        <source>This patch is already applied: its changes are in the files.</source>
        <translation>此修補檔已套用：其變更已在檔案中。</translation>
    </message>
    <message id="patch.file_does_not_apply">
        <source>The changes for %@ do not match the file as it is now.</source>
        <translation>%@ 的變更與該檔案目前的內容不符。</translation>
    </message>
    <message id="patch.does_not_apply">
        <source>The patch does not match the files as they are now.</source>
        <translation>修補檔與檔案目前的內容不符。</translation>
    </message>
    <message id="diff.binary_title">
        <source>Binary File</source>
        <translation>二進位檔案</translation>
    </message>
    <message id="diff.binary_sizes">
        <source>Old size: %1$@ · New size: %2$@</source>
        <translation>舊大小：%1$@ · 新大小：%2$@</translation>
    </message>
    <message id="diff.binary_absent">
        <source>none</source>
        <translation>無</translation>
    </message>
    <message id="conflict.editor.keep_file">
        <source>Keep File</source>
        <translation>保留檔案</translation>
    </message>
    <message id="conflict.editor.delete_file">
        <source>Delete File</source>
        <translation>刪除檔案</translation>
    </message>
    <message id="conflict.editor.deleted_modified">
        <source>One side deleted this file and the other side changed it. Keep the changed file or delete it.</source>
        <translation>一方刪除了此檔案，另一方修改了它。請保留修改後的檔案或將其刪除。</translation>
    </message>
    <message id="conflict.editor.added_one_side">
        <source>Only one side has this file. Keep it or delete it.</source>
        <translation>只有一方有此檔案。請保留或刪除它。</translation>
    </message>
    <message id="conflict.editor.both_deleted">
        <source>Both sides deleted this file. Delete it to resolve the conflict.</source>
        <translation>雙方都刪除了此檔案。刪除它即可解決衝突。</translation>
    </message>
    <message id="relative_date.now">
        <source>now</source>
        <translation>剛剛</translation>
    </message>
    <message id="relative_date.seconds_ago_one">
        <source>1 second ago</source>
        <translation>1 秒前</translation>
    </message>
    <message id="relative_date.seconds_ago">
        <source>%ld seconds ago</source>
        <translation>%ld 秒前</translation>
    </message>
    <message id="relative_date.in_seconds_one">
        <source>in 1 second</source>
        <translation>1 秒後</translation>
    </message>
    <message id="relative_date.in_seconds">
        <source>in %ld seconds</source>
        <translation>%ld 秒後</translation>
    </message>
    <message id="relative_date.minutes_ago_one">
        <source>1 minute ago</source>
        <translation>1 分鐘前</translation>
    </message>
    <message id="relative_date.minutes_ago">
        <source>%ld minutes ago</source>
        <translation>%ld 分鐘前</translation>
    </message>
    <message id="relative_date.in_minutes_one">
        <source>in 1 minute</source>
        <translation>1 分鐘後</translation>
    </message>
    <message id="relative_date.in_minutes">
        <source>in %ld minutes</source>
        <translation>%ld 分鐘後</translation>
    </message>
    <message id="relative_date.hours_ago_one">
        <source>1 hour ago</source>
        <translation>1 小時前</translation>
    </message>
    <message id="relative_date.hours_ago">
        <source>%ld hours ago</source>
        <translation>%ld 小時前</translation>
    </message>
    <message id="relative_date.in_hours_one">
        <source>in 1 hour</source>
        <translation>1 小時後</translation>
    </message>
    <message id="relative_date.in_hours">
        <source>in %ld hours</source>
        <translation>%ld 小時後</translation>
    </message>
    <message id="relative_date.yesterday">
        <source>yesterday</source>
        <translation>昨天</translation>
    </message>
    <message id="relative_date.days_ago">
        <source>%ld days ago</source>
        <translation>%ld 天前</translation>
    </message>
    <message id="relative_date.tomorrow">
        <source>tomorrow</source>
        <translation>明天</translation>
    </message>
    <message id="relative_date.in_days">
        <source>in %ld days</source>
        <translation>%ld 天後</translation>
    </message>
    <message id="relative_date.last_week">
        <source>last week</source>
        <translation>上週</translation>
    </message>
    <message id="relative_date.weeks_ago">
        <source>%ld weeks ago</source>
        <translation>%ld 週前</translation>
    </message>
    <message id="relative_date.next_week">
        <source>next week</source>
        <translation>下週</translation>
    </message>
    <message id="relative_date.in_weeks">
        <source>in %ld weeks</source>
        <translation>%ld 週後</translation>
    </message>
    <message id="relative_date.last_month">
        <source>last month</source>
        <translation>上個月</translation>
    </message>
    <message id="relative_date.months_ago">
        <source>%ld months ago</source>
        <translation>%ld 個月前</translation>
    </message>
    <message id="relative_date.next_month">
        <source>next month</source>
        <translation>下個月</translation>
    </message>
    <message id="relative_date.in_months">
        <source>in %ld months</source>
        <translation>%ld 個月後</translation>
    </message>
    <message id="relative_date.last_year">
        <source>last year</source>
        <translation>去年</translation>
    </message>
    <message id="relative_date.years_ago">
        <source>%ld years ago</source>
        <translation>%ld 年前</translation>
    </message>
    <message id="relative_date.next_year">
        <source>next year</source>
        <translation>明年</translation>
    </message>
    <message id="relative_date.in_years">
        <source>in %ld years</source>
        <translation>%ld 年後</translation>
    </message>
    <message id="history.reset_hard_overwrites">
        <source>%ld tracked files have changes that this reset overwrites.</source>
        <translation>此重設將覆蓋 %ld 個已追蹤檔案中的變更。</translation>
    </message>
    <message id="history.reset_hard_overwrites_one">
        <source>%ld tracked file has changes that this reset overwrites.</source>
        <translation>此重設將覆蓋 %ld 個已追蹤檔案中的變更。</translation>
    </message>
    <message id="rebase.too_many_commits">
        <source>This plan has %ld commits. Corvane rebases at most 500 commits at a time; choose a newer base commit.</source>
        <translation>此計畫包含 %ld 個提交。Corvane 一次最多重定基底 500 個提交，請選擇較新的基準提交。</translation>
    </message>
    <message id="sync.askpass_missing">
        <source>Corvane could not find its credential helper, corvane-askpass, beside the program, so Git could not ask for a user name, password or passphrase. Reinstall Corvane, or let a credential helper or SSH agent of your own answer Git.</source>
        <translation>Corvane 在程式旁找不到它的憑證助手 corvane-askpass，因此 Git 無法詢問使用者名稱、密碼或密語。請重新安裝 Corvane，或讓你自己的憑證助手或 SSH 代理程式來回答 Git。</translation>
    </message>
    <message id="file_discard.submodule_title">
        <source>Submodules Are Not Discarded Here</source>
        <translation>此處不會丟棄子模組</translation>
    </message>
    <message id="file_discard.submodule_message">
        <source>A submodule’s changes are not thrown away with the files. Open the submodule to discard its own files, or update it to the commit this repository records.</source>
        <translation>子模組的變更不會隨檔案一起丟棄。請開啟子模組來丟棄它自己的檔案，或將它更新到此儲存庫記錄的提交。</translation>
    </message>
    <message id="file_discard.submodule_row">
        <source>Submodule, not discarded here</source>
        <translation>子模組，不在此處丟棄</translation>
    </message>
    <message id="line_history.working_tree_hint">
        <source>A blame of the working tree has no line history. To follow lines, open the file’s blame from a commit in History.</source>
        <translation>工作樹的追溯沒有行歷史。要追蹤各行，請在「歷史」中從某個提交開啟該檔案的追溯。</translation>
    </message>
    <message id="core.not_a_repository">
        <source>The selected folder is not a Git repository</source>
        <translation>所選資料夾不是 Git 儲存庫</translation>
    </message>
    <message id="core.unable_to_start_git">
        <source>Unable to start Git: %@</source>
        <translation>無法啟動 Git：%@</translation>
    </message>
    <message id="core.command_timed_out">
        <source>Git command timed out after %@ ms: %@</source>
        <translation>Git 命令在 %@ 毫秒後逾時：%@</translation>
    </message>
    <message id="core.command_cancelled">
        <source>Git command was cancelled: %@</source>
        <translation>Git 命令已取消：%@</translation>
    </message>
    <message id="core.malformed_status">
        <source>Git returned malformed status data: %@</source>
        <translation>Git 傳回了格式錯誤的狀態資料：%@</translation>
    </message>
    <message id="core.malformed_diff">
        <source>Git returned malformed diff data: %@</source>
        <translation>Git 傳回了格式錯誤的差異資料：%@</translation>
    </message>
    <message id="core.malformed_history">
        <source>Git returned malformed history data: %@</source>
        <translation>Git 傳回了格式錯誤的歷史資料：%@</translation>
    </message>
    <message id="core.invalid_operation">
        <source>Invalid in-progress operation: %@</source>
        <translation>進行中的操作無效：%@</translation>
    </message>
    <message id="core.invalid_sync">
        <source>Invalid sync operation: %@</source>
        <translation>同步操作無效：%@</translation>
    </message>
    <message id="core.invalid_patch">
        <source>Patch data is invalid: %@</source>
        <translation>修補檔資料無效：%@</translation>
    </message>
    <message id="core.patch_check_failed">
        <source>Patch check failed: %@</source>
        <translation>修補檔檢查失敗：%@</translation>
    </message>
    <message id="core.invalid_conflict">
        <source>Conflict data is invalid: %@</source>
        <translation>衝突資料無效：%@</translation>
    </message>
    <message id="core.invalid_ignore">
        <source>Invalid ignore rule: %@</source>
        <translation>忽略規則無效：%@</translation>
    </message>
    <message id="core.index_corrupt">
        <source>The Git index is corrupt: %@</source>
        <translation>Git 索引已損壞：%@</translation>
    </message>
    <message id="core.index_locked">
        <source>The Git index is locked by another process</source>
        <translation>Git 索引已被另一個程序鎖定</translation>
    </message>
    <message id="core.index_locked_at">
        <source>The Git index is locked by another process: %@ exists. If no Git program is running for this repository (&quot;pgrep -a git&quot; lists them), delete that file and try again</source>
        <translation>Git 索引已被另一個程序鎖定：%@ 存在。如果沒有 Git 程式在為此儲存庫執行（「pgrep -a git」會列出它們），請刪除該檔案後再試一次</translation>
    </message>
    <message id="core.nothing_to_stash">
        <source>There are no local changes to stash</source>
        <translation>沒有可儲藏的本機變更</translation>
    </message>
    <message id="core.sync_already_running">
        <source>Another sync operation is already running</source>
        <translation>另一個同步操作正在執行</translation>
    </message>
    <message id="core.sync_not_active">
        <source>The sync operation is no longer active</source>
        <translation>該同步操作已不再進行</translation>
    </message>
    <message id="core.empty_patch">
        <source>The selected diff hunk does not contain a patch</source>
        <translation>所選差異區塊不包含修補檔</translation>
    </message>
    <message id="core.stale_patch">
        <source>The selected diff hunk is stale; refresh the diff and try again</source>
        <translation>所選差異區塊已過時；請重新整理差異後再試一次</translation>
    </message>
    <message id="core.patch_too_large">
        <source>Patch exceeds the %@-byte limit</source>
        <translation>修補檔超過了 %@ 位元組的上限</translation>
    </message>
    <message id="core.conflict_too_large">
        <source>The conflict result exceeds the %@-byte editor limit</source>
        <translation>衝突結果超過了編輯器 %@ 位元組的上限</translation>
    </message>
    <message id="core.stale_conflict_result">
        <source>The conflict result changed after the editor opened; reload and try again</source>
        <translation>編輯器開啟後衝突結果已變更；請重新載入後再試一次</translation>
    </message>
    <message id="core.fsmonitor_unavailable">
        <source>Git fsmonitor daemon IPC is unavailable</source>
        <translation>無法與 Git fsmonitor 常駐程式通訊</translation>
    </message>
    <message id="core.path_unrepresentable">
        <source>The repository path cannot be represented on this platform</source>
        <translation>此平台無法表示該儲存庫路徑</translation>
    </message>
    <message id="core.stale_ignore_preview">
        <source>The ignore preview changed or expired; prepare it again</source>
        <translation>忽略預覽已變更或過期；請重新準備</translation>
    </message>
    <message id="core.commit_message_required">
        <source>A commit message is required</source>
        <translation>需要填寫提交訊息</translation>
    </message>
    <message id="core.revision_missing">
        <source>The revision &quot;%@&quot; does not exist in this repository.</source>
        <translation>此儲存庫中不存在修訂版本「%@」。</translation>
    </message>
    <message id="core.submodule_discard">
        <source>Git returned malformed diff data: File discard is unavailable for submodules</source>
        <translation>子模組不能隨檔案一起丟棄：請開啟子模組來丟棄它自己的檔案。</translation>
    </message>
    <message id="core.no_local_branch">
        <source>There is no local branch named %@; nothing was stashed or switched.</source>
        <translation>沒有名為 %@ 的本機分支；沒有儲藏或切換任何內容。</translation>
    </message>
    <message id="core.resolve_conflicts_first">
        <source>resolve all conflicts before continuing</source>
        <translation>請先解決所有衝突再繼續</translation>
    </message>
    <message id="core.no_operation_in_progress">
        <source>there is no in-progress operation</source>
        <translation>沒有進行中的操作</translation>
    </message>
    <message id="core.merge_without_commit">
        <source>cannot merge or rebase without a commit on HEAD</source>
        <translation>HEAD 上沒有提交時無法合併或重定基底</translation>
    </message>
    <message id="core.worktree_removes_itself">
        <source>the current worktree cannot remove itself</source>
        <translation>目前的工作樹不能移除自身</translation>
    </message>
    <message id="core.worktree_locked">
        <source>unlock the selected worktree before removing it</source>
        <translation>請先解鎖所選工作樹再移除它</translation>
    </message>
    <message id="core.email_malformed">
        <source>user.email must look like an email address</source>
        <translation>user.email 必須是電子郵件地址的形式</translation>
    </message>
    <message id="core.accept_both_text_only">
        <source>Accept Both is available only for regular text files</source>
        <translation>「接受雙方」只適用於一般文字檔案</translation>
    </message>
    <message id="core.clone_depth">
        <source>clone depth must be greater than zero</source>
        <translation>複製深度必須大於零</translation>
    </message>
    <message id="core.clone_destination_absolute">
        <source>clone destination must be an absolute path</source>
        <translation>複製目的地必須是絕對路徑</translation>
    </message>
    <message id="core.clone_destination_directory">
        <source>clone destination must be a directory</source>
        <translation>複製目的地必須是資料夾</translation>
    </message>
    <message id="core.clone_destination_empty">
        <source>clone destination must be empty</source>
        <translation>複製目的地必須為空</translation>
    </message>
    <message id="core.repository_destination_absolute">
        <source>repository destination must be an absolute path</source>
        <translation>儲存庫目的地必須是絕對路徑</translation>
    </message>
    <message id="core.repository_destination_directory">
        <source>repository destination must be a directory</source>
        <translation>儲存庫目的地必須是資料夾</translation>
    </message>
    <message id="core.repository_destination_parent">
        <source>repository destination parent does not exist</source>
        <translation>儲存庫目的地的上層資料夾不存在</translation>
    </message>
    <message id="core.fetch_remote_and_all">
        <source>fetch cannot combine a selected remote with all remotes</source>
        <translation>擷取不能同時選擇一個遠端儲存庫和所有遠端儲存庫</translation>
    </message>
    <message id="core.fetch_needs_remote">
        <source>fetch requires a remote unless all remotes is selected</source>
        <translation>未選擇所有遠端儲存庫時，擷取需要一個遠端儲存庫</translation>
    </message>
    <message id="core.remote_not_configured">
        <source>remote %@ is not configured</source>
        <translation>遠端儲存庫 %@ 未設定</translation>
    </message>
    <message id="core.remote_already_configured">
        <source>remote %@ is already configured</source>
        <translation>遠端儲存庫 %@ 已設定</translation>
    </message>
    <message id="core.remote_changed">
        <source>remote %@ changed; refresh the remote list and try again</source>
        <translation>遠端儲存庫 %@ 已變更；請重新整理遠端儲存庫列表後再試一次</translation>
    </message>
    <message id="core.remote_url_blank">
        <source>remote %@ URL cannot be empty or contain surrounding whitespace</source>
        <translation>遠端儲存庫的 %@ URL 不能為空，也不能在首尾包含空白</translation>
    </message>
    <message id="core.invalid_remote_name">
        <source>invalid remote name %@</source>
        <translation>遠端儲存庫名稱無效：%@</translation>
    </message>
    <message id="core.select_tracking_branch">
        <source>select a remote-tracking branch to track</source>
        <translation>請選擇要追蹤的遠端追蹤分支</translation>
    </message>
    <message id="core.submodule_changed">
        <source>the selected submodule changed; refresh and try again</source>
        <translation>所選子模組已變更；請重新整理後再試一次</translation>
    </message>
    <message id="core.ignore_needs_working_tree">
        <source>Ignore requires a working tree</source>
        <translation>忽略檔案需要工作樹</translation>
    </message>
    <message id="core.path_outside_working_tree">
        <source>The path %@ is not inside the working tree.</source>
        <translation>路徑 %@ 不在工作樹中。</translation>
    </message>
    <message id="core.file_history_needs_path">
        <source>A file history needs the path of a file or folder.</source>
        <translation>檔案歷史需要一個檔案或資料夾的路徑。</translation>
    </message>
    <message id="core.invalid_revision">
        <source>invalid revision %@</source>
        <translation>修訂版本無效：%@</translation>
    </message>
    <message id="core.unknown_reference">
        <source>unknown reference %@</source>
        <translation>未知的參照：%@</translation>
    </message>
    <message id="core.commit_gone">
        <source>commit no longer exists</source>
        <translation>該提交已不存在</translation>
    </message>
    <message id="terminal.start_failed_title">
        <source>Couldn’t Open a Terminal</source>
        <translation>無法開啟終端機</translation>
    </message>
    <message id="terminal.start_failed">
        <source>Corvane could not start a terminal. It tried %@ from $TERMINAL, then x-terminal-emulator. Set TERMINAL to the terminal program you use.</source>
        <translation>Corvane 無法啟動終端機。它先嘗試了 $TERMINAL 中的 %@，接著嘗試了 x-terminal-emulator。請將 TERMINAL 設為你使用的終端機程式。</translation>
    </message>
    <message id="terminal.not_found">
        <source>Corvane could not start a terminal: $TERMINAL is not set, and x-terminal-emulator could not be started. Set TERMINAL to the terminal program you use, or install a terminal that provides x-terminal-emulator.</source>
        <translation>Corvane 無法啟動終端機：未設定 $TERMINAL，且無法啟動 x-terminal-emulator。請將 TERMINAL 設為你使用的終端機程式，或安裝一個提供 x-terminal-emulator 的終端機。</translation>
    </message>
    <message id="language.restart_failed_title">
        <source>Couldn’t Restart Corvane</source>
        <translation>無法重新啟動 Corvane</translation>
    </message>
    <message id="patch.read_failed_title">
        <source>Couldn’t Read the Patch</source>
        <translation>無法讀取修補檔</translation>
    </message>
    <message id="submodule.not_initialized_title">
        <source>Submodule Not Initialized</source>
        <translation>子模組未初始化</translation>
    </message>
    <message id="git_runtime.not_usable_title">
        <source>Git Program Not Usable</source>
        <translation>Git 程式無法使用</translation>
    </message>
    <message id="external_tool.no_editor">
        <source>No editor is set, and the desktop has no program for plain text files. Choose an editor in the External Tools settings.</source>
        <translation>未設定編輯器，桌面也沒有用於純文字檔案的程式。請在外部工具設定中選擇一個編輯器。</translation>
    </message>
    <message id="external_tool.open_settings">
        <source>Open External Tools Settings</source>
        <translation>開啟外部工具設定</translation>
    </message>
    <message id="external_tool.gits_tool_command">
        <source>Git runs the tool “%1$@” of your own Git settings: %2$@</source>
        <translation>Git 將執行您自己的 Git 設定中的工具「%1$@」：%2$@</translation>
    </message>
    <message id="external_tool.gits_tool">
        <source>Git runs the tool “%@” of your own Git settings.</source>
        <translation>Git 將執行您自己的 Git 設定中的工具「%@」。</translation>
    </message>
    <message id="external_tool.gits_command">
        <source>Git runs this command: %@</source>
        <translation>Git 將執行此命令：%@</translation>
    </message>
    <message id="external_tool.gits_tool_unset">
        <source>Your own Git settings choose no tool: Git runs the first tool it knows that is installed.</source>
        <translation>您自己的 Git 設定未選擇工具：Git 將執行它所知道且已安裝的第一個工具。</translation>
    </message>
    <message id="external_tool.no_diff_tool">
        <source>Git found no installed diff tool that it can start. Choose a diff tool in the External Tools settings.</source>
        <translation>Git 沒有找到可以啟動的已安裝差異工具。請在外部工具設定中選擇一個差異工具。</translation>
    </message>
    <message id="external_tool.no_merge_tool">
        <source>Git found no installed merge tool that it can start. Choose a merge tool in the External Tools settings.</source>
        <translation>Git 沒有找到可以啟動的已安裝合併工具。請在外部工具設定中選擇一個合併工具。</translation>
    </message>
    <message id="external_tool.backups_left">
        <source>The merge tool did not finish, and Git left these backup files in the work tree: %@</source>
        <translation>合併工具未完成，Git 在工作區中留下了這些備份檔案：%@</translation>
    </message>
    <message id="launch.usage">
        <source>Usage: %@ [options] [folder]

Opens the Git repository in the folder; without one, the windows of the last session.

Options:
  -h, --help                                 Show this help and exit.
  --version                                  Show the version and exit.

Launch switches, also read from environment variables of the same names (CORVANE_SCREENSHOT_MODE=1):
  -CORVANE_REPOSITORY_PATH path              Open the repository at the path instead of the folder.
  -CORVANE_SCREENSHOT_MODE                   Start in screenshot mode, without the saved windows.
  -CORVANE_SCREENSHOT_OPEN_SYNC              In screenshot mode, open the sync dialog.
  -CORVANE_SCREENSHOT_CAPTURE_REQUEST file   In screenshot mode, the file that asks for captures.
  -CORVANE_SCREENSHOT_DISPLAY_ID number      In screenshot mode, the display to capture.

Screenshot scenes:
  -CORVANE_SCREENSHOT_FILE_INSPECTION blame  Open a file's blame (any other value: its history).
  -CORVANE_SCREENSHOT_REPOSITORY_LIBRARY     Open the repository quick switch.

Qt's own options, such as -platform and -style, are accepted.</source>
        <translation>用法：%@ [選項] [資料夾]

開啟資料夾中的 Git 儲存庫；未指定時，開啟上次工作階段的視窗。

選項：
  -h, --help                                 顯示此說明並結束。
  --version                                  顯示版本並結束。

啟動開關，也可透過同名的環境變數設定（CORVANE_SCREENSHOT_MODE=1）：
  -CORVANE_REPOSITORY_PATH 路徑              開啟該路徑的儲存庫，而不是資料夾。
  -CORVANE_SCREENSHOT_MODE                   以截圖模式啟動，不還原已儲存的視窗。
  -CORVANE_SCREENSHOT_OPEN_SYNC              在截圖模式下開啟同步對話框。
  -CORVANE_SCREENSHOT_CAPTURE_REQUEST 檔案   在截圖模式下請求截圖的檔案。
  -CORVANE_SCREENSHOT_DISPLAY_ID 編號        在截圖模式下要擷取的顯示器。

截圖場景：
  -CORVANE_SCREENSHOT_FILE_INSPECTION blame  開啟檔案的追溯（其他值：其歷史）。
  -CORVANE_SCREENSHOT_REPOSITORY_LIBRARY     開啟儲存庫快速切換。

也接受 Qt 本身的選項，例如 -platform 和 -style。</translation>
    </message>
    <message id="launch.unknown_option">
        <source>%1$@: unknown option %2$@. Run “%1$@ --help” to see the options.</source>
        <translation>%1$@：未知選項 %2$@。執行「%1$@ --help」檢視選項。</translation>
    </message>
    <message id="launch.missing_value">
        <source>%1$@: the option %2$@ needs a value after it. Run “%1$@ --help” to see the options.</source>
        <translation>%1$@：選項 %2$@ 後面需要一個值。執行「%1$@ --help」檢視選項。</translation>
    </message>
    <message id="launch.extra_argument">
        <source>%1$@: only one folder can be opened at launch, so %2$@ is one too many. Run “%1$@ --help” to see the options.</source>
        <translation>%1$@：啟動時只能開啟一個資料夾，%2$@ 多餘。執行「%1$@ --help」檢視選項。</translation>
    </message>
    <message id="help.version">
        <source>Version %@</source>
        <translation>版本 %@</translation>
    </message>
    <message id="desktop.generic_name">
        <source>Git Client</source>
        <translation>Git 用戶端</translation>
    </message>
    <message id="desktop.comment">
        <source>Work with local Git repositories</source>
        <translation>使用本機 Git 儲存庫</translation>
    </message>
    <message id="desktop.keywords">
        <source>git;version control;repository;commit;diff;branch;merge;</source>
        <translation>git;版本控制;儲存庫;提交;差異;分支;合併;</translation>
    </message>
    <message id="metainfo.description_intro">
        <source>Corvane is a desktop Git client for Linux. It shows the status of a working tree and stages whole files, hunks or single lines, commits, and shows diffs, the history with its commit graph, blame and the history of a file or of a range of lines.</source>
        <translation>Corvane 是適用於 Linux 的桌面 Git 用戶端。它顯示工作區的狀態，可暫存整個檔案、區塊或單獨的行，進行提交，並顯示差異、帶有提交圖的歷史、追溯以及檔案或行範圍的歷史。</translation>
    </message>
    <message id="metainfo.description_more">
        <source>Branches, tags, remotes with fetch, pull and push, stashes, worktrees, submodules, Git LFS, conflicts, merge, rebase and undo are handled in the same window. All repository work is done by the git installed on the system, and every command it runs is listed in a command log.</source>
        <translation>分支、標籤、遠端儲存庫（擷取、拉取和推送）、儲藏、工作樹、子模組、Git LFS、衝突、合併、重定基底和復原都在同一視窗中處理。所有儲存庫操作均由系統中安裝的 git 完成，執行的每條命令都會列在命令記錄中。</translation>
    </message>
    <message id="byte_count.bytes">
        <source>%@ bytes</source>
        <translation>%@ 位元組</translation>
    </message>
    <message id="byte_count.byte">
        <source>%@ byte</source>
        <translation>%@ 位元組</translation>
    </message>
    <message id="byte_count.kilobytes">
        <source>%@ KB</source>
        <translation>%@ KB</translation>
    </message>
    <message id="byte_count.megabytes">
        <source>%@ MB</source>
        <translation>%@ MB</translation>
    </message>
    <message id="byte_count.gigabytes">
        <source>%@ GB</source>
        <translation>%@ GB</translation>
    </message>
    <message id="byte_count.terabytes">
        <source>%@ TB</source>
        <translation>%@ TB</translation>
    </message>
    <message id="byte_count.petabytes">
        <source>%@ PB</source>
        <translation>%@ PB</translation>
    </message>
    <message id="byte_count.exabytes">
        <source>%@ EB</source>
        <translation>%@ EB</translation>
    </message>
    <message id="diff.truncated_of">
        <source>Showing the first %1$@ of %2$@</source>
        <translation>僅顯示前 %1$@（共 %2$@）</translation>
    </message>
    <message id="diff.partial_hunk">
        <source>Only the first part of this hunk was read, so it cannot be staged or discarded here. Stage or discard the whole file instead.</source>
        <translation>此區塊只讀取了開頭部分，因此無法在此暫存或捨棄。請改為暫存或捨棄整個檔案。</translation>
    </message>
    <message id="diff.conflicted_title">
        <source>File in Conflict</source>
        <translation>檔案有衝突</translation>
    </message>
    <message id="diff.conflicted_description">
        <source>%@ has unresolved conflicts. Resolve them on the Conflicts page.</source>
        <translation>%@ 有未解決的衝突。請在「衝突」頁面中解決。</translation>
    </message>
    <message id="file_preview.missing">
        <source>No file in this revision</source>
        <translation>此修訂中沒有此檔案</translation>
    </message>
    <message id="action.stage_selected_files_none">
        <source>Stage Selected Files</source>
        <translation>暫存所選檔案</translation>
    </message>
    <message id="action.unstage_selected_files_none">
        <source>Unstage Selected Files</source>
        <translation>取消暫存所選檔案</translation>
    </message>
    <message id="action.discard_selected_files_none">
        <source>Discard Selected Files</source>
        <translation>捨棄所選檔案</translation>
    </message>
    <message id="discard.message_tracked_only">
        <source>%ld tracked files will be restored. This cannot be undone by Corvane.</source>
        <translation>將還原 %ld 個已追蹤檔案。Corvane 無法復原此操作。</translation>
    </message>
    <message id="discard.message_tracked_only_one">
        <source>%ld tracked file will be restored. This cannot be undone by Corvane.</source>
        <translation>將還原 %ld 個已追蹤檔案。Corvane 無法復原此操作。</translation>
    </message>
    <message id="discard.message_untracked_only">
        <source>%ld untracked files can be permanently deleted. This cannot be undone by Corvane.</source>
        <translation>可永久刪除 %ld 個未追蹤檔案。Corvane 無法復原此操作。</translation>
    </message>
    <message id="discard.message_untracked_only_one">
        <source>%ld untracked file can be permanently deleted. This cannot be undone by Corvane.</source>
        <translation>可永久刪除 %ld 個未追蹤檔案。Corvane 無法復原此操作。</translation>
    </message>
    <message id="status.submodule_discard_unavailable">
        <source>A submodule's changes belong to the submodule's own repository: open the submodule to discard them.</source>
        <translation>子模組的變更屬於子模組自己的儲存庫：請開啟該子模組來捨棄這些變更。</translation>
    </message>
    <message id="diagnostics.export_refused">
        <source>Diagnostics Not Exported</source>
        <translation>未匯出診斷資訊</translation>
    </message>
    <message id="diagnostics.export_exists">
        <source>“%@” already exists and is not a diagnostics report that Corvane wrote, so it was left as it is. Choose another name or folder.</source>
        <translation>「%@」已存在，且不是 Corvane 寫入的診斷報告，因此未作變更。請選擇其他名稱或資料夾。</translation>
    </message>
    <message id="diagnostics.export_inside_report">
        <source>“%@” is inside an earlier diagnostics report. Choose a folder outside it.</source>
        <translation>「%@」位於先前的診斷報告中。請選擇其外部的資料夾。</translation>
    </message>
    <message id="diagnostics.export_missing_folder">
        <source>The folder “%@” does not exist. Choose another folder.</source>
        <translation>資料夾「%@」不存在。請選擇其他資料夾。</translation>
    </message>
    <message id="diagnostics.export_write_failed">
        <source>The report could not be written to “%1$@”: %2$@</source>
        <translation>無法將報告寫入「%1$@」：%2$@</translation>
    </message>
    <message id="diagnostics.replace_report">
        <source>“%@” is an earlier diagnostics report. Replace it?</source>
        <translation>「%@」是先前的診斷報告。要取代它嗎？</translation>
    </message>
    <message id="action.replace">
        <source>Replace</source>
        <translation>取代</translation>
    </message>
</context>
</TS>
