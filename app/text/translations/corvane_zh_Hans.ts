<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="command_palette.switch_branch">
        <source>Switch to Branch: %@</source>
        <translation>切换到分支：%@</translation>
    </message>
    <message id="command_palette.show_tag">
        <source>Show Tag: %@</source>
        <translation>显示标签：%@</translation>
    </message>
    <message id="command_palette.show_stash">
        <source>Show Stash: %@</source>
        <translation>显示储藏：%@</translation>
    </message>
    <message id="command_palette.open_worktree">
        <source>Open Worktree: %@</source>
        <translation>打开工作树：%@</translation>
    </message>
    <message id="git_runtime.signature_invalid">
        <source>Invalid (%d)</source>
        <translation>无效（%d）</translation>
    </message>
    <message id="fast_forward.starting">
        <source>Fast-forwarding %@…</source>
        <translation>正在快进 %@…</translation>
    </message>
    <message id="action.discard_selected_files">
        <source>Discard %ld Selected Files</source>
        <translation>丢弃 %ld 个所选文件</translation>
    </message>
    <message id="action.discard_selected_lines">
        <source>Discard %ld Selected Lines</source>
        <translation>丢弃 %ld 个所选行</translation>
    </message>
    <message id="action.stage_selected_files">
        <source>Stage %ld Selected Files</source>
        <translation>暂存 %ld 个所选文件</translation>
    </message>
    <message id="action.stage_selected_lines">
        <source>Stage %ld Selected Lines</source>
        <translation>暂存 %ld 个所选行</translation>
    </message>
    <message id="action.unstage_selected_files">
        <source>Unstage %ld Selected Files</source>
        <translation>取消暂存 %ld 个所选文件</translation>
    </message>
    <message id="action.unstage_selected_lines">
        <source>Unstage %ld Selected Lines</source>
        <translation>取消暂存 %ld 个所选行</translation>
    </message>
    <message id="changes.filtered_count">
        <source>%1$ld of %2$ld</source>
        <translation>%1$ld / %2$ld</translation>
    </message>
    <message id="changes.staged_count">
        <source>%ld staged</source>
        <translation>已暂存 %ld 个</translation>
    </message>
    <message id="clone.depth">
        <source>Depth: %ld</source>
        <translation>深度：%ld</translation>
    </message>
    <message id="command_log.count">
        <source>%ld commands</source>
        <translation>%ld 条命令</translation>
    </message>
    <message id="command_log.metadata">
        <source>%1$@ · %2$@ · exit %3$@</source>
        <translation>%1$@ · %2$@ · 退出码 %3$@</translation>
    </message>
    <message id="command_log.output_size">
        <source>%1$@ stdout · %2$@ stderr</source>
        <translation>标准输出 %1$@ · 标准错误 %2$@</translation>
    </message>
    <message id="commit.subject_length">
        <source>Subject %ld/72</source>
        <translation>标题 %ld/72</translation>
    </message>
    <message id="conflict.count">
        <source>%ld unresolved conflicts</source>
        <translation>%ld 个未解决的冲突</translation>
    </message>
    <message id="diff.context_lines_count">
        <source>%1$@: %2$u</source>
        <translation>%1$@：%2$u</translation>
    </message>
    <message id="diff.discard_preview_confirm_many">
        <source>Discard %ld Line Changes</source>
        <translation>丢弃 %ld 处行更改</translation>
    </message>
    <message id="diff.discard_preview_summary">
        <source>Remove %d added lines · Restore %d deleted lines</source>
        <translation>移除 %d 个新增行 · 恢复 %d 个删除行</translation>
    </message>
    <message id="diff.hunk_position">
        <source>Hunk %1$ld of %2$ld</source>
        <translation>第 %1$ld 块，共 %2$ld 块</translation>
    </message>
    <message id="diff.selected_lines">
        <source>%ld lines</source>
        <translation>%ld 行</translation>
    </message>
    <message id="discard.message">
        <source>%1$ld tracked files will be restored. %2$ld untracked files can be permanently deleted. These actions cannot be undone by Corvane.</source>
        <translation>将恢复 %1$ld 个已跟踪文件。可永久删除 %2$ld 个未跟踪文件。Corvane 无法撤销这些操作。</translation>
    </message>
    <message id="discard.tracked_action">
        <source>Discard Changes in %ld Tracked Files</source>
        <translation>丢弃 %ld 个已跟踪文件中的更改</translation>
    </message>
    <message id="discard.untracked_action">
        <source>Delete %ld Untracked Files</source>
        <translation>删除 %ld 个未跟踪文件</translation>
    </message>
    <message id="file_discard.selection">
        <source>%ld files selected · %ld untracked</source>
        <translation>已选择 %ld 个文件 · %ld 个未跟踪</translation>
    </message>
    <message id="history.changed_files">
        <source>%ld changed files</source>
        <translation>%ld 个已更改文件</translation>
    </message>
    <message id="history.expand_merge">
        <source>Expand Merged Branch (%ld hidden commits)</source>
        <translation>展开合并的分支（%ld 个隐藏的提交）</translation>
    </message>
    <message id="history.loaded_commits">
        <source>%ld commits loaded</source>
        <translation>已加载 %ld 个提交</translation>
    </message>
    <message id="operation.step">
        <source>Step %1$u of %2$u</source>
        <translation>第 %1$u 步，共 %2$u 步</translation>
    </message>
    <message id="patch.affected_files">
        <source>%ld affected files</source>
        <translation>%ld 个受影响的文件</translation>
    </message>
    <message id="sidebar.ahead_behind">
        <source>%1$u ahead, %2$u behind</source>
        <translation>领先 %1$u，落后 %2$u</translation>
    </message>
    <message id="submodule.unpublished">
        <source>%llu target commits are not reachable from known remote-tracking refs.</source>
        <translation>%llu 个目标提交无法从已知的远程跟踪引用访问。</translation>
    </message>
    <message id="status.change_summary">
        <source>%1$ld unstaged, %2$ld staged</source>
        <translation>%1$ld 个未暂存，%2$ld 个已暂存</translation>
    </message>
    <message id="status.compact_ahead_behind">
        <source>↑%1$u ↓%2$u</source>
        <translation>↑%1$u ↓%2$u</translation>
    </message>
    <message id="status.deleted_untracked">
        <source>Deleted %ld untracked files</source>
        <translation>已删除 %ld 个未跟踪文件</translation>
    </message>
    <message id="status.deleting_untracked">
        <source>Deleting %ld untracked files...</source>
        <translation>正在删除 %ld 个未跟踪文件...</translation>
    </message>
    <message id="status.discarded_tracked">
        <source>Discarded changes in %ld tracked files</source>
        <translation>已丢弃 %ld 个已跟踪文件中的更改</translation>
    </message>
    <message id="status.discarding_tracked">
        <source>Discarding changes in %ld tracked files...</source>
        <translation>正在丢弃 %ld 个已跟踪文件中的更改...</translation>
    </message>
    <message id="status.loaded_reflog">
        <source>Loaded %ld reflog entries</source>
        <translation>已加载 %ld 条引用日志</translation>
    </message>
    <message id="status.loaded_submodules">
        <source>Loaded %ld submodules</source>
        <translation>已加载 %ld 个子模块</translation>
    </message>
    <message id="status.loaded_worktrees">
        <source>Loaded %ld worktrees</source>
        <translation>已加载 %ld 个工作树</translation>
    </message>
    <message id="status.staged_files">
        <source>Staged %ld files</source>
        <translation>已暂存 %ld 个文件</translation>
    </message>
    <message id="status.staged_lines">
        <source>Staged %ld lines</source>
        <translation>已暂存 %ld 行</translation>
    </message>
    <message id="status.staging_files">
        <source>Staging %ld files...</source>
        <translation>正在暂存 %ld 个文件...</translation>
    </message>
    <message id="status.staging_lines">
        <source>Staging %ld selected lines...</source>
        <translation>正在暂存 %ld 个所选行...</translation>
    </message>
    <message id="status.unstaged_files">
        <source>Unstaged %ld files</source>
        <translation>已取消暂存 %ld 个文件</translation>
    </message>
    <message id="status.unstaged_lines">
        <source>Unstaged %ld lines</source>
        <translation>已取消暂存 %ld 行</translation>
    </message>
    <message id="status.unstaging_files">
        <source>Unstaging %ld files...</source>
        <translation>正在取消暂存 %ld 个文件...</translation>
    </message>
    <message id="status.unstaging_lines">
        <source>Unstaging %ld selected lines...</source>
        <translation>正在取消暂存 %ld 个所选行...</translation>
    </message>
    <message id="operation.merge">
        <source>Merge</source>
        <translation>合并</translation>
    </message>
    <message id="operation.rebase">
        <source>Rebase</source>
        <translation>变基</translation>
    </message>
    <message id="operation.cherry_pick">
        <source>Cherry-pick</source>
        <translation>拣选</translation>
    </message>
    <message id="operation.revert">
        <source>Revert</source>
        <translation>还原</translation>
    </message>
    <message id="operation.bisect">
        <source>Bisect</source>
        <translation>二分查找</translation>
    </message>
    <message id="operation.am">
        <source>git am</source>
        <translation>git am</translation>
    </message>
    <message id="conflict.both_deleted">
        <source>Both Deleted</source>
        <translation>双方删除</translation>
    </message>
    <message id="conflict.added_by_us">
        <source>Added by Us</source>
        <translation>由我方添加</translation>
    </message>
    <message id="conflict.deleted_by_us">
        <source>Deleted by Us</source>
        <translation>由我方删除</translation>
    </message>
    <message id="conflict.added_by_them">
        <source>Added by Them</source>
        <translation>由对方添加</translation>
    </message>
    <message id="conflict.deleted_by_them">
        <source>Deleted by Them</source>
        <translation>由对方删除</translation>
    </message>
    <message id="conflict.both_added">
        <source>Both Added</source>
        <translation>双方添加</translation>
    </message>
    <message id="conflict.both_modified">
        <source>Both Modified</source>
        <translation>双方修改</translation>
    </message>
    <message id="conflict.editor.reason.kind">
        <source>This delete/modify conflict is safer to resolve with the existing whole-file actions or an external merge tool.</source>
        <translation>此删除/修改冲突更适合使用现有的整文件操作或外部合并工具解决。</translation>
    </message>
    <message id="conflict.editor.reason.file_type">
        <source>The built-in editor supports regular text files only. Use the existing whole-file actions or an external merge tool.</source>
        <translation>内置编辑器仅支持普通文本文件。请使用现有的整文件操作或外部合并工具。</translation>
    </message>
    <message id="conflict.editor.reason.missing">
        <source>The working result is missing. Choose a whole-file resolution or restore the file before marking it resolved.</source>
        <translation>工作结果文件缺失。请选择整文件解决方式，或在标记为已解决前恢复该文件。</translation>
    </message>
    <message id="conflict.editor.reason.too_large">
        <source>This file exceeds the 4 MiB built-in editor limit. Use an external merge tool or a whole-file resolution.</source>
        <translation>此文件超过内置编辑器 4 MiB 的上限。请使用外部合并工具或整文件解决方式。</translation>
    </message>
    <message id="conflict.editor.reason.binary">
        <source>Binary conflicts cannot be edited as text. Choose Ours or Theirs, or use an external merge tool.</source>
        <translation>二进制冲突无法作为文本编辑。请选择我方或对方版本，或使用外部合并工具。</translation>
    </message>
    <message id="conflict.editor.reason.encoding">
        <source>This file is not valid UTF-8. Use an external editor that supports its encoding or choose a whole-file resolution.</source>
        <translation>此文件不是有效的 UTF-8。请使用支持其编码的外部编辑器，或选择整文件解决方式。</translation>
    </message>
    <message id="rebase.pick">
        <source>Pick</source>
        <translation>保留</translation>
    </message>
    <message id="rebase.reword">
        <source>Reword</source>
        <translation>改写说明</translation>
    </message>
    <message id="rebase.squash">
        <source>Squash</source>
        <translation>压缩</translation>
    </message>
    <message id="rebase.fixup">
        <source>Fixup</source>
        <translation>修正</translation>
    </message>
    <message id="rebase.drop">
        <source>Drop</source>
        <translation>丢弃</translation>
    </message>
    <message id="history.commit_search_all_placeholder">
        <source>Commit title, author or hash</source>
        <translation>提交标题、作者或哈希</translation>
    </message>
    <message id="history.commit_search_title_placeholder">
        <source>Commit message</source>
        <translation>提交说明</translation>
    </message>
    <message id="history.commit_search_author_placeholder">
        <source>Author name or email</source>
        <translation>作者姓名或邮箱</translation>
    </message>
    <message id="history.commit_search_hash_placeholder">
        <source>Full or short commit hash</source>
        <translation>完整或简短的提交哈希</translation>
    </message>
    <message id="history.path_exact">
        <source>Exact Path</source>
        <translation>精确路径</translation>
    </message>
    <message id="history.path_contains">
        <source>Path Contains</source>
        <translation>路径包含</translation>
    </message>
    <message id="history.path_filename">
        <source>Filename Contains</source>
        <translation>文件名包含</translation>
    </message>
    <message id="history.path_glob">
        <source>Glob</source>
        <translation>通配模式</translation>
    </message>
    <message id="history.path_contains_placeholder">
        <source>Path contains (e.g. src/; tests/)</source>
        <translation>路径包含（例如 src/; tests/）</translation>
    </message>
    <message id="history.path_filename_placeholder">
        <source>Filename contains (e.g. README; .swift)</source>
        <translation>文件名包含（例如 README; .swift）</translation>
    </message>
    <message id="history.path_glob_placeholder">
        <source>Glob pattern (e.g. **/*.swift)</source>
        <translation>通配模式（例如 **/*.swift）</translation>
    </message>
    <message id="sync.fetch_title">
        <source>Fetch</source>
        <translation>获取</translation>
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
        <translation>正在获取...</translation>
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
        <translation>获取完成</translation>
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
        <translation>获取失败</translation>
    </message>
    <message id="status.pull_failed">
        <source>Pull failed</source>
        <translation>拉取失败</translation>
    </message>
    <message id="status.push_failed">
        <source>Push failed</source>
        <translation>推送失败</translation>
    </message>
    <message id="status.fetch_cancelled">
        <source>Fetch cancelled</source>
        <translation>获取已取消</translation>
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
        <translation>路径过滤条件超过 16 KiB。请缩短输入。</translation>
    </message>
    <message id="history.path_error.term_limit">
        <source>Each path condition must be at most 4 KiB.</source>
        <translation>每个路径条件最多 4 KiB。</translation>
    </message>
    <message id="history.path_error.count_limit">
        <source>Use at most 32 different path conditions.</source>
        <translation>最多使用 32 个不同的路径条件。</translation>
    </message>
    <message id="history.path_error.invalid_path">
        <source>Use repository-relative paths without parent-directory traversal or NUL characters.</source>
        <translation>请使用相对于仓库的路径，不要包含上级目录跳转或 NUL 字符。</translation>
    </message>
    <message id="history.path_error.quotes">
        <source>Close the double quote in the path filter.</source>
        <translation>请闭合路径过滤条件中的双引号。</translation>
    </message>
    <message id="history.path_error.empty">
        <source>Enter at least one path condition.</source>
        <translation>请至少输入一个路径条件。</translation>
    </message>
    <message id="history.path_error.filename">
        <source>Filename matching cannot contain /. Choose Path Contains to match directories.</source>
        <translation>文件名匹配不能包含 /。要匹配目录，请选择“路径包含”。</translation>
    </message>
    <message id="history.path_error.glob">
        <source>Use ** as a whole directory component, for example **/*.swift.</source>
        <translation>请将 ** 作为完整的目录层级使用，例如 **/*.swift。</translation>
    </message>
    <message id="history.path_error.follow_options">
        <source>Follow Renames requires one exact file path, case-sensitive, on one branch or reference.</source>
        <translation>“跟随重命名”要求在一个分支或引用上使用一个精确且区分大小写的文件路径。</translation>
    </message>
    <message id="history.path_error.follow_file">
        <source>Follow Renames supports individual files. Turn it off for directories or submodules.</source>
        <translation>“跟随重命名”仅支持单个文件。对目录或子模块请将其关闭。</translation>
    </message>
    <message id="history.path_error.conflicting">
        <source>Conflicting path filters. Clear the filters and try again.</source>
        <translation>路径过滤条件相互冲突。请清除过滤条件后重试。</translation>
    </message>
    <message id="fast_forward.no_upstream">
        <source>This branch has no configured upstream branch.</source>
        <translation>此分支没有配置上游分支。</translation>
    </message>
    <message id="fast_forward.changed">
        <source>The branch or its upstream changed. Refresh and try again.</source>
        <translation>分支或其上游已更改。请刷新后重试。</translation>
    </message>
    <message id="fast_forward.not_ancestor">
        <source>This branch has diverged from the source branch. Fast Forward is unavailable.</source>
        <translation>此分支已与源分支分叉，无法快进。</translation>
    </message>
    <message id="fast_forward.in_progress">
        <source>Complete or abort the current Git operation before using Fast Forward.</source>
        <translation>请先完成或中止当前的 Git 操作，再使用快进。</translation>
    </message>
    <message id="fast_forward.invalid_upstream">
        <source>The upstream tracking reference points to a local branch, tag or symbolic reference. Configure a separate remote-tracking reference before using Fast Forward.</source>
        <translation>上游跟踪引用指向本地分支、标签或符号引用。使用快进前，请配置单独的远程跟踪引用。</translation>
    </message>
    <message id="help.direct_intro">
        <source>Corvane is a local Git client for Linux, installed from your system's packages.</source>
        <translation>Corvane 是一款适用于 Linux 的本地 Git 客户端，通过系统软件包安装。</translation>
    </message>
    <message id="help.intro">
        <source>Corvane is a local Git client for Linux. Updates are delivered through your system's packages.</source>
        <translation>Corvane 是一款适用于 Linux 的本地 Git 客户端。更新通过系统软件包提供。</translation>
    </message>
    <message id="help.direct_open_body">
        <source>Use File → Open Repository… or drag a folder onto the window. Corvane reopens recent repositories from their saved paths and needs no folder authorization.</source>
        <translation>使用“文件 → 打开仓库…”，或将文件夹拖到窗口上。Corvane 会按保存的路径重新打开最近的仓库，无需文件夹授权。</translation>
    </message>
    <message id="help.open_body">
        <source>Use File → Open Repository… or drag a folder onto the window. Corvane remembers folder access so recent repositories can reopen after relaunch. If access expires, open the folder again to re-authorize.</source>
        <translation>使用“文件 → 打开仓库…”，或将文件夹拖到窗口上。Corvane 会记住文件夹访问权限，以便重新启动后仍能打开最近的仓库。如果访问权限过期，请再次打开该文件夹以重新授权。</translation>
    </message>
    <message id="help.direct_git_title">
        <source>Direct Git Integration</source>
        <translation>直接 Git 集成</translation>
    </message>
    <message id="help.sandbox_title">
        <source>Sandbox and Git</source>
        <translation>沙盒与 Git</translation>
    </message>
    <message id="help.direct_git_body">
        <source>This Corvane distribution runs outside any sandbox. It can use Git installations discovered from your login shell, access SSH keys and agents with your account permissions, and use the LFS filters of your own Git configuration. A repository's hooks run only for changes you make; Corvane's own reads never start a filter or hook that a repository's configuration names, and no Git command it runs starts a repository's FSMonitor program.</source>
        <translation>此 Corvane 发行版不在任何沙盒中运行。它可以使用从登录 Shell 中发现的 Git，以你的账户权限访问 SSH 密钥和代理，并使用你自己的 Git 配置中的 LFS 过滤器。仓库的钩子只在你做出更改时运行；Corvane 自行读取时从不启动仓库配置所指定的过滤器或钩子，它运行的任何 Git 命令也不会启动仓库的 FSMonitor 程序。</translation>
    </message>
    <message id="help.sandbox_body">
        <source>Corvane runs in a sandbox and uses the System Git that the sandbox allows. SSH remotes need a one-time authorization of your ~/.ssh folder in Settings; HTTPS remotes can use AskPass. Some hooks, SSH agent, or LFS features may still be unavailable; the UI disables or explains those cases instead of failing silently.</source>
        <translation>Corvane 在沙盒中运行，使用沙盒允许的系统 Git。SSH 远程仓库需要在设置中对 ~/.ssh 文件夹进行一次性授权；HTTPS 远程仓库可以使用 AskPass。部分钩子、SSH 代理或 LFS 功能可能仍不可用；界面会禁用这些功能或加以说明，而不会静默失败。</translation>
    </message>
    <message id="help.direct_updates_body">
        <source>Corvane is updated through your system's packages. When an update feed is configured, Check for Updates… and the automatic checks in Settings report new versions; installation waits for active Git operations before restarting.</source>
        <translation>Corvane 通过系统软件包进行更新。配置了更新源后，“检查更新…”和设置中的自动检查会报告新版本；安装会等待正在进行的 Git 操作完成后再重新启动。</translation>
    </message>
    <message id="help.updates_body">
        <source>Install updates through your system's packages. Corvane does not include an in-app update checker.</source>
        <translation>请通过系统软件包安装更新。Corvane 不含应用内更新检查器。</translation>
    </message>
    <message id="git_runtime.direct_unavailable_description">
        <source>Corvane does not install Git. Install the git package with your system's package manager, then click Retry. This distribution discovers Git installations from your login shell.</source>
        <translation>Corvane 不会安装 Git。请使用系统的软件包管理器安装 git 软件包，然后点击“重试”。此发行版会从你的登录 Shell 中查找已安装的 Git。</translation>
    </message>
    <message id="git_runtime.unavailable_description">
        <source>Corvane does not install Git. Install the git package with your system's package manager, then click Retry. Inside its sandbox the app uses the System Git it is allowed to run.</source>
        <translation>Corvane 不会安装 Git。请使用系统的软件包管理器安装 git 软件包，然后点击“重试”。在沙盒中，应用会使用允许运行的系统 Git。</translation>
    </message>
    <message id="status.staging_file">
        <source>Staging %@...</source>
        <translation>正在暂存 %@...</translation>
    </message>
    <message id="status.staged_file">
        <source>Staged %@</source>
        <translation>已暂存 %@</translation>
    </message>
    <message id="status.unstaging_file">
        <source>Unstaging %@...</source>
        <translation>正在取消暂存 %@...</translation>
    </message>
    <message id="status.unstaged_file">
        <source>Unstaged %@</source>
        <translation>已取消暂存 %@</translation>
    </message>
    <message id="status.staged_hunk">
        <source>Staged hunk in %@</source>
        <translation>已暂存 %@ 中的块</translation>
    </message>
    <message id="status.unstaged_hunk">
        <source>Unstaged hunk in %@</source>
        <translation>已取消暂存 %@ 中的块</translation>
    </message>
    <message id="status.resolving_conflict">
        <source>Resolving %@...</source>
        <translation>正在解决 %@...</translation>
    </message>
    <message id="status.resolved_conflict">
        <source>Resolved %@</source>
        <translation>已解决 %@</translation>
    </message>
    <message id="status.created_commit">
        <source>Created commit %@</source>
        <translation>已创建提交 %@</translation>
    </message>
    <message id="status.cherry_picking">
        <source>Cherry-picking %@...</source>
        <translation>正在拣选 %@...</translation>
    </message>
    <message id="status.cherry_picked">
        <source>Cherry-picked %@</source>
        <translation>已拣选 %@</translation>
    </message>
    <message id="status.reverting_commit">
        <source>Reverting %@...</source>
        <translation>正在还原 %@...</translation>
    </message>
    <message id="status.reverted_commit">
        <source>Reverted %@</source>
        <translation>已还原 %@</translation>
    </message>
    <message id="status.resetting_to">
        <source>Resetting to %@...</source>
        <translation>正在重置到 %@...</translation>
    </message>
    <message id="status.reset_to">
        <source>Reset to %@</source>
        <translation>已重置到 %@</translation>
    </message>
    <message id="status.creating_branch">
        <source>Creating branch %@...</source>
        <translation>正在创建分支 %@...</translation>
    </message>
    <message id="status.created_branch">
        <source>Created branch %@</source>
        <translation>已创建分支 %@</translation>
    </message>
    <message id="status.renaming_branch">
        <source>Renaming branch %@...</source>
        <translation>正在重命名分支 %@...</translation>
    </message>
    <message id="status.renamed_branch">
        <source>Renamed %1$@ to %2$@</source>
        <translation>已将 %1$@ 重命名为 %2$@</translation>
    </message>
    <message id="status.deleting_branch">
        <source>Deleting branch %@...</source>
        <translation>正在删除分支 %@...</translation>
    </message>
    <message id="status.deleted_branch">
        <source>Deleted branch %@</source>
        <translation>已删除分支 %@</translation>
    </message>
    <message id="status.deleting_remote_branch">
        <source>Deleting remote branch %@...</source>
        <translation>正在删除远程分支 %@...</translation>
    </message>
    <message id="status.deleted_branch_and_remote">
        <source>Deleted branch %1$@ and remote %2$@</source>
        <translation>已删除分支 %1$@ 和远程分支 %2$@</translation>
    </message>
    <message id="status.switching_branch">
        <source>Switching to %@...</source>
        <translation>正在切换到 %@...</translation>
    </message>
    <message id="status.switched_branch">
        <source>Switched to %@</source>
        <translation>已切换到 %@</translation>
    </message>
    <message id="status.stashing_and_switching">
        <source>Stashing changes and switching to %@...</source>
        <translation>正在储藏更改并切换到 %@...</translation>
    </message>
    <message id="status.stashed_and_switched">
        <source>Stashed changes and switched to %@</source>
        <translation>已储藏更改并切换到 %@</translation>
    </message>
    <message id="status.auto_stashing_switching_reapplying">
        <source>Stashing changes, switching to %@, and reapplying...</source>
        <translation>正在储藏更改、切换到 %@ 并重新应用...</translation>
    </message>
    <message id="status.auto_stash_switched_reapplied">
        <source>Switched to %@ and reapplied stashed changes</source>
        <translation>已切换到 %@ 并重新应用储藏的更改</translation>
    </message>
    <message id="status.merging_branch">
        <source>Merging %@...</source>
        <translation>正在合并 %@...</translation>
    </message>
    <message id="status.merged_branch">
        <source>Merged %@</source>
        <translation>已合并 %@</translation>
    </message>
    <message id="status.rebasing_onto">
        <source>Rebasing onto %@...</source>
        <translation>正在变基到 %@...</translation>
    </message>
    <message id="status.rebased_onto">
        <source>Rebased onto %@</source>
        <translation>已变基到 %@</translation>
    </message>
    <message id="fast_forward.completed">
        <source>%@ fast-forwarded to the source branch</source>
        <translation>%@ 已快进到源分支</translation>
    </message>
    <message id="fast_forward.already_up_to_date">
        <source>%@ already contains the source commits; no fast-forward needed</source>
        <translation>%@ 已包含源分支的提交，无需快进</translation>
    </message>
    <message id="status.remote_selected">
        <source>Remote %@ selected</source>
        <translation>已选择远程仓库 %@</translation>
    </message>
    <message id="status.creating_remote">
        <source>Adding remote %@...</source>
        <translation>正在添加远程仓库 %@...</translation>
    </message>
    <message id="status.created_remote">
        <source>Added remote %@</source>
        <translation>已添加远程仓库 %@</translation>
    </message>
    <message id="status.updating_remote">
        <source>Updating remote %@...</source>
        <translation>正在更新远程仓库 %@...</translation>
    </message>
    <message id="status.updated_remote">
        <source>Updated remote %@</source>
        <translation>已更新远程仓库 %@</translation>
    </message>
    <message id="status.deleting_remote">
        <source>Deleting remote %@...</source>
        <translation>正在删除远程仓库 %@...</translation>
    </message>
    <message id="status.deleted_remote">
        <source>Deleted remote %@</source>
        <translation>已删除远程仓库 %@</translation>
    </message>
    <message id="status.tag_selected">
        <source>Tag %@ selected</source>
        <translation>已选择标签 %@</translation>
    </message>
    <message id="status.creating_tag">
        <source>Creating tag %@...</source>
        <translation>正在创建标签 %@...</translation>
    </message>
    <message id="status.created_tag">
        <source>Created tag %@</source>
        <translation>已创建标签 %@</translation>
    </message>
    <message id="status.checking_out_tag">
        <source>Checking out tag %@...</source>
        <translation>正在检出标签 %@...</translation>
    </message>
    <message id="status.checked_out_tag">
        <source>Checked out tag %@ in detached HEAD</source>
        <translation>已在分离的 HEAD 上检出标签 %@</translation>
    </message>
    <message id="status.deleting_tag">
        <source>Deleting local tag %@...</source>
        <translation>正在删除本地标签 %@...</translation>
    </message>
    <message id="status.deleted_tag">
        <source>Deleted local tag %@</source>
        <translation>已删除本地标签 %@</translation>
    </message>
    <message id="status.deleted_tag_and_remote">
        <source>Deleted tag %1$@ locally and from %2$@</source>
        <translation>已在本地和 %2$@ 上删除标签 %1$@</translation>
    </message>
    <message id="status.pushing_tag">
        <source>Pushing tag %1$@ to %2$@...</source>
        <translation>正在将标签 %1$@ 推送到 %2$@...</translation>
    </message>
    <message id="status.pushed_tag">
        <source>Pushed tag %1$@ to %2$@</source>
        <translation>已将标签 %1$@ 推送到 %2$@</translation>
    </message>
    <message id="status.stash_selected">
        <source>%@ selected</source>
        <translation>已选择 %@</translation>
    </message>
    <message id="status.applying_stash">
        <source>Applying %@...</source>
        <translation>正在应用 %@...</translation>
    </message>
    <message id="status.applied_stash">
        <source>Applied %@</source>
        <translation>已应用 %@</translation>
    </message>
    <message id="status.popping_stash">
        <source>Applying and deleting %@...</source>
        <translation>正在应用并删除 %@...</translation>
    </message>
    <message id="status.popped_stash">
        <source>Applied and deleted %@</source>
        <translation>已应用并删除 %@</translation>
    </message>
    <message id="status.dropping_stash">
        <source>Dropping %@...</source>
        <translation>正在丢弃 %@...</translation>
    </message>
    <message id="status.dropped_stash">
        <source>Dropped %@</source>
        <translation>已丢弃 %@</translation>
    </message>
    <message id="status.creating_branch_from_stash">
        <source>Creating branch %@ from stash...</source>
        <translation>正在从储藏创建分支 %@...</translation>
    </message>
    <message id="status.created_branch_from_stash">
        <source>Created branch %@ from stash</source>
        <translation>已从储藏创建分支 %@</translation>
    </message>
    <message id="status.patch_saved">
        <source>Patch saved as %@</source>
        <translation>补丁已保存为 %@</translation>
    </message>
    <message id="ssh.sandbox_access_error">
        <source>Sandbox blocked SSH key access. Authorize your ~/.ssh folder in Settings (or click Authorize SSH Directory), or switch the remote to HTTPS. Details: %@</source>
        <translation>沙盒阻止了对 SSH 密钥的访问。请在设置中授权你的 ~/.ssh 文件夹（或点击“授权 SSH 目录”），或将远程仓库切换为 HTTPS。详细信息：%@</translation>
    </message>
    <message id="operation.requires_attention">
        <source>%@ requires attention</source>
        <translation>%@ 需要处理</translation>
    </message>
    <message id="status.continuing_operation">
        <source>Continuing %@...</source>
        <translation>正在继续%@...</translation>
    </message>
    <message id="status.continued_operation">
        <source>%@ completed</source>
        <translation>%@已完成</translation>
    </message>
    <message id="status.skipping_operation">
        <source>Skipping current %@ step...</source>
        <translation>正在跳过当前%@步骤...</translation>
    </message>
    <message id="status.skipped_operation">
        <source>Skipped current %@ step</source>
        <translation>已跳过当前%@步骤</translation>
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
        <translation>正在启动%@...</translation>
    </message>
    <message id="status.launched_external_tool">
        <source>Launched %@</source>
        <translation>已启动%@</translation>
    </message>
    <message id="branch.switch_warning">
        <source>The working tree has changes. A normal switch to %@ keeps them when Git can do so safely. Force Switch permanently discards tracked staged and unstaged changes.</source>
        <translation>工作区有更改。正常切换到 %@ 时，如果 Git 能安全地保留这些更改，就会保留它们。“强制切换”会永久丢弃已跟踪文件中已暂存和未暂存的更改。</translation>
    </message>
    <message id="branch.merge_into_current_warning">
        <source>Merge %@ into the current branch? Conflicts will stay open so you can resolve them in Corvane.</source>
        <translation>要将 %@ 合并到当前分支吗？冲突会保留，以便你在 Corvane 中解决。</translation>
    </message>
    <message id="branch.rebase_onto_warning">
        <source>Rebase the current branch onto %@? Conflicts will stay open so you can resolve them in Corvane.</source>
        <translation>要将当前分支变基到 %@ 上吗？冲突会保留，以便你在 Corvane 中解决。</translation>
    </message>
    <message id="branch.delete_remote_option">
        <source>Delete Remote Branch: %@</source>
        <translation>删除远程分支：%@</translation>
    </message>
    <message id="branch.name_exists">
        <source>Local branch %@ already exists. Choose another name or switch to the existing branch.</source>
        <translation>本地分支 %@ 已存在。请选择其他名称，或切换到现有分支。</translation>
    </message>
    <message id="tag.delete_warning">
        <source>Delete tag %@? By default, only the local tag is deleted. Select the remote option to also delete it from the chosen remote.</source>
        <translation>要删除标签 %@ 吗？默认只删除本地标签。选择远程选项可同时从所选远程仓库中删除。</translation>
    </message>
    <message id="tag.delete_remote_warning">
        <source>Delete tag %1$@ from %2$@, then delete it locally. If it is already absent from every push destination, delete the local tag directly. Changed tags are protected; a remote failure keeps the local tag.</source>
        <translation>从 %2$@ 删除标签 %1$@，然后在本地删除。如果所有推送目标中都已没有该标签，请直接删除本地标签。已更改的标签受到保护；远程删除失败时会保留本地标签。</translation>
    </message>
    <message id="tag.checkout_warning">
        <source>Checking out %@ enters detached HEAD. The working tree has changes; a normal checkout keeps them only when Git can do so safely. Force Checkout permanently discards tracked staged and unstaged changes.</source>
        <translation>检出 %@ 会进入分离的 HEAD 状态。工作区有更改；只有在 Git 能安全保留时，正常检出才会保留这些更改。“强制检出”会永久丢弃已跟踪文件中已暂存和未暂存的更改。</translation>
    </message>
    <message id="remote.delete_warning">
        <source>Delete remote %@? Its remote-tracking branches and repository configuration will be removed.</source>
        <translation>要删除远程仓库 %@ 吗？其远程跟踪分支和仓库配置将被移除。</translation>
    </message>
    <message id="stash.pop_warning">
        <source>Apply %@ to the working tree and remove it from the stash list? If conflicts occur, the stash is kept.</source>
        <translation>要将 %@ 应用到工作区并从储藏列表中移除吗？如果发生冲突，将保留该储藏。</translation>
    </message>
    <message id="stash.drop_warning">
        <source>Permanently delete %@? This cannot be undone by Corvane.</source>
        <translation>要永久删除 %@ 吗？Corvane 无法撤销此操作。</translation>
    </message>
    <message id="worktree.remove_warning">
        <source>Remove the worktree at %@? Use Force Remove only when it contains uncommitted changes you intend to discard.</source>
        <translation>要移除位于 %@ 的工作树吗？仅当其中包含你打算丢弃的未提交更改时，才使用“强制移除”。</translation>
    </message>
    <message id="library.delete_workspace_warning">
        <source>Delete workspace %@? Its repositories will become ungrouped. Repository records and files on disk are kept.</source>
        <translation>要删除工作空间 %@ 吗？其中的仓库将变为未分组。仓库记录和磁盘上的文件会保留。</translation>
    </message>
    <message id="change.renamed_from">
        <source>Renamed from %@</source>
        <translation>重命名自 %@</translation>
    </message>
    <message id="command_palette.open_repository">
        <source>Open Repository: %@</source>
        <translation>打开仓库：%@</translation>
    </message>
    <message id="diff.accessibility">
        <source>Diff for %@</source>
        <translation>%@ 的差异</translation>
    </message>
    <message id="diff.truncated">
        <source>Showing the first %@</source>
        <translation>仅显示前 %@</translation>
    </message>
    <message id="commit.author_identity">
        <source>%1$@ &lt;%2$@&gt;</source>
        <translation>%1$@ &lt;%2$@&gt;</translation>
    </message>
    <message id="rebase.base">
        <source>Rebase commits after %1$@ · %2$@</source>
        <translation>变基 %1$@ · %2$@ 之后的提交</translation>
    </message>
    <message id="external.not_installed">
        <source>%@ (Not Installed)</source>
        <translation>%@（未安装）</translation>
    </message>
    <message id="git_runtime.unavailable_detail">
        <source>Could not run Git at %1$@. %2$@</source>
        <translation>无法运行位于 %1$@ 的 Git。%2$@</translation>
    </message>
    <message id="git_runtime.incompatible_description">
        <source>Git %1$@ is installed. Corvane requires Git %2$@ or later.</source>
        <translation>已安装 Git %1$@。Corvane 需要 Git %2$@ 或更高版本。</translation>
    </message>
    <message id="settings.file_set_aside">
        <source>%1$@ could not be read and was moved to %2$@. Corvane goes on without it.</source>
        <translation>无法读取 %1$@，已将其移至 %2$@。Corvane 将在没有它的情况下继续运行。</translation>
    </message>
    <message id="settings.file_set_aside_title">
        <source>Settings File Set Aside</source>
        <translation>设置文件已移到一旁</translation>
    </message>
    <message id="branch.delete_warning">
        <source>%1$@ is %2$@ and %3$@. Deleting an unmerged or unpublished branch may permanently lose commits.</source>
        <translation>%1$@ %2$@，且%3$@。删除未合并或未发布的分支可能会永久丢失提交。</translation>
    </message>
    <message id="branch.merged">
        <source>merged</source>
        <translation>已合并</translation>
    </message>
    <message id="branch.unmerged">
        <source>not merged</source>
        <translation>未合并</translation>
    </message>
    <message id="branch.has_upstream">
        <source>has an upstream</source>
        <translation>有上游分支</translation>
    </message>
    <message id="branch.no_upstream">
        <source>has no upstream</source>
        <translation>没有上游分支</translation>
    </message>
    <message id="reflog.undo_warning">
        <source>Move HEAD back to %@? Corvane only enables this while the working tree is clean.</source>
        <translation>要将 HEAD 移回 %@ 吗？仅当工作区干净时 Corvane 才会启用此操作。</translation>
    </message>
    <message id="reflog.redo_warning">
        <source>Move HEAD forward to %@? Corvane only enables this while the working tree is clean.</source>
        <translation>要将 HEAD 向前移到 %@ 吗？仅当工作区干净时 Corvane 才会启用此操作。</translation>
    </message>
    <message id="changes.staged">
        <source>Staged Changes</source>
        <translation>已暂存的更改</translation>
    </message>
    <message id="changes.unstaged">
        <source>Unstaged Changes</source>
        <translation>未暂存的更改</translation>
    </message>
    <message id="changes.no_staged">
        <source>No staged changes</source>
        <translation>没有已暂存的更改</translation>
    </message>
    <message id="changes.no_unstaged">
        <source>No unstaged changes</source>
        <translation>没有未暂存的更改</translation>
    </message>
    <message id="changes.no_matches">
        <source>No matching changes</source>
        <translation>没有匹配的更改</translation>
    </message>
    <message id="changes.filter">
        <source>Filter files</source>
        <translation>过滤文件</translation>
    </message>
    <message id="changes.display_mode">
        <source>File display mode</source>
        <translation>文件显示方式</translation>
    </message>
    <message id="change.conflict">
        <source>Conflict</source>
        <translation>冲突</translation>
    </message>
    <message id="change.added">
        <source>Added</source>
        <translation>已添加</translation>
    </message>
    <message id="change.deleted">
        <source>Deleted</source>
        <translation>已删除</translation>
    </message>
    <message id="change.renamed">
        <source>Renamed</source>
        <translation>已重命名</translation>
    </message>
    <message id="change.copied">
        <source>Copied</source>
        <translation>已复制</translation>
    </message>
    <message id="change.type_changed">
        <source>Type changed</source>
        <translation>类型已更改</translation>
    </message>
    <message id="change.modified">
        <source>Modified</source>
        <translation>已修改</translation>
    </message>
    <message id="commit.waiting_for_output">
        <source>Waiting for hooks or signing...</source>
        <translation>正在等待钩子或签名...</translation>
    </message>
    <message id="commit.amend">
        <source>Amend Last Commit</source>
        <translation>修改上一次提交</translation>
    </message>
    <message id="commit.identity_missing">
        <source>Configure user.name and user.email</source>
        <translation>请配置 user.name 和 user.email</translation>
    </message>
    <message id="commit.configure_identity">
        <source>Configure Git Identity</source>
        <translation>配置 Git 身份</translation>
    </message>
    <message id="commit.configure_identity_hint">
        <source>Saved to this repository's local Git config (user.name / user.email).</source>
        <translation>保存到此仓库的本地 Git 配置（user.name / user.email）。</translation>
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
        <translation>正在保存 Git 身份…</translation>
    </message>
    <message id="commit.saved_identity">
        <source>Git identity saved</source>
        <translation>Git 身份已保存</translation>
    </message>
    <message id="commit.save_identity_failed">
        <source>Couldn’t save Git identity</source>
        <translation>无法保存 Git 身份</translation>
    </message>
    <message id="commit.sign_off">
        <source>Sign-off</source>
        <translation>签署（Sign-off）</translation>
    </message>
    <message id="commit.skip_hooks">
        <source>Skip Hooks</source>
        <translation>跳过钩子</translation>
    </message>
    <message id="commit.push_after">
        <source>Push</source>
        <translation>推送</translation>
    </message>
    <message id="commit.push_after_help">
        <source>After a successful commit, start Push with the current upstream</source>
        <translation>提交成功后，向当前上游开始推送</translation>
    </message>
    <message id="discard.title">
        <source>Discard Changes?</source>
        <translation>要丢弃更改吗？</translation>
    </message>
    <message id="file_discard.commit">
        <source>Commit…</source>
        <translation>提交…</translation>
    </message>
    <message id="file_discard.reset">
        <source>Reset…</source>
        <translation>重置…</translation>
    </message>
    <message id="file_discard.title">
        <source>Discard File Changes</source>
        <translation>丢弃文件更改</translation>
    </message>
    <message id="file_discard.include_staged">
        <source>Include staged changes</source>
        <translation>包括已暂存的更改</translation>
    </message>
    <message id="file_discard.index_hint">
        <source>Restore selected files to the index version. Staged changes are preserved.</source>
        <translation>将所选文件恢复为索引中的版本。已暂存的更改会保留。</translation>
    </message>
    <message id="file_discard.head_hint">
        <source>Restore selected files to HEAD, discarding both staged and unstaged changes. A rename also restores its original path.</source>
        <translation>将所选文件恢复到 HEAD，同时丢弃已暂存和未暂存的更改。重命名的文件也会恢复其原路径。</translation>
    </message>
    <message id="file_discard.delete_untracked">
        <source>Permanently delete the selected untracked files</source>
        <translation>永久删除所选的未跟踪文件</translation>
    </message>
    <message id="file_discard.select_all">
        <source>Select all visible files</source>
        <translation>选择所有可见文件</translation>
    </message>
    <message id="file_discard.no_files">
        <source>No files in this scope. Enable Include staged changes to select staged files.</source>
        <translation>此范围内没有文件。启用“包括已暂存的更改”可选择已暂存的文件。</translation>
    </message>
    <message id="file_discard.preparing">
        <source>Loading and checking file changes…</source>
        <translation>正在加载并检查文件更改…</translation>
    </message>
    <message id="file_discard.preview_hint">
        <source>Select a file to preview its changes.</source>
        <translation>选择一个文件以预览其更改。</translation>
    </message>
    <message id="file_discard.stale">
        <source>Repository state changed. Reload the preview before discarding.</source>
        <translation>仓库状态已更改。丢弃前请重新加载预览。</translation>
    </message>
    <message id="file_discard.truncated">
        <source>The preview is incomplete. Load the remaining diff before confirming. Maximum 100 MiB.</source>
        <translation>预览不完整。确认前请加载剩余的差异。上限为 100 MiB。</translation>
    </message>
    <message id="file_discard.applying">
        <source>Discarding selected file changes…</source>
        <translation>正在丢弃所选文件的更改…</translation>
    </message>
    <message id="file_discard.complete">
        <source>Selected file changes discarded.</source>
        <translation>已丢弃所选文件的更改。</translation>
    </message>
    <message id="file_discard.no_text_diff">
        <source>No text differences in this comparison. Staged content or file metadata may still be affected.</source>
        <translation>此比较中没有文本差异。已暂存的内容或文件元数据仍可能受影响。</translation>
    </message>
    <message id="ignore.files">
        <source>Ignore Files…</source>
        <translation>忽略文件…</translation>
    </message>
    <message id="ignore.title">
        <source>Ignore Preview</source>
        <translation>忽略预览</translation>
    </message>
    <message id="ignore.rule">
        <source>Rule</source>
        <translation>规则</translation>
    </message>
    <message id="ignore.exact">
        <source>Exact Paths</source>
        <translation>精确路径</translation>
    </message>
    <message id="ignore.extension">
        <source>Extensions</source>
        <translation>扩展名</translation>
    </message>
    <message id="ignore.directory">
        <source>Containing Directories</source>
        <translation>所在目录</translation>
    </message>
    <message id="ignore.exact_hint">
        <source>Ignore only these paths, anchored to the repository root.</source>
        <translation>仅忽略这些路径，以仓库根目录为基准。</translation>
    </message>
    <message id="ignore.extension_hint">
        <source>Ignore untracked files with these extensions anywhere in this repository. Every selected file must have an extension.</source>
        <translation>在此仓库的任何位置忽略具有这些扩展名的未跟踪文件。每个所选文件都必须有扩展名。</translation>
    </message>
    <message id="ignore.directory_hint">
        <source>Ignore each selected file’s parent directory and its contents. Root-level files cannot use this rule.</source>
        <translation>忽略每个所选文件的父目录及其内容。根目录下的文件不能使用此规则。</translation>
    </message>
    <message id="ignore.write_hint">
        <source>Append to the root .gitignore without staging it. Existing content and tracked files are preserved.</source>
        <translation>追加到根目录的 .gitignore 中，但不暂存它。现有内容和已跟踪文件会保留。</translation>
    </message>
    <message id="ignore.preparing">
        <source>Preparing rules…</source>
        <translation>正在准备规则…</translation>
    </message>
    <message id="ignore.confirm">
        <source>Write Rules</source>
        <translation>写入规则</translation>
    </message>
    <message id="ignore.writing">
        <source>Writing ignore rules…</source>
        <translation>正在写入忽略规则…</translation>
    </message>
    <message id="ignore.written">
        <source>Ignore rules written to .gitignore.</source>
        <translation>忽略规则已写入 .gitignore。</translation>
    </message>
    <message id="ignore.stale">
        <source>The repository, selected files or .gitignore changed. Prepare the rules again.</source>
        <translation>仓库、所选文件或 .gitignore 已更改。请重新准备规则。</translation>
    </message>
    <message id="ignore.refresh_failed">
        <source>Rules were written, but refreshing failed. Retry only reloads repository state.</source>
        <translation>规则已写入，但刷新失败。“重试”只会重新加载仓库状态。</translation>
    </message>
    <message id="ignore.verification">
        <source>Rules were written, but an external change or a higher-precedence rule prevented verification. Inspect .gitignore and any nested rules.</source>
        <translation>规则已写入，但外部更改或优先级更高的规则导致无法验证。请检查 .gitignore 及所有嵌套规则。</translation>
    </message>
    <message id="ignore.hide_untracked">
        <source>Hide Untracked Files</source>
        <translation>隐藏未跟踪文件</translation>
    </message>
    <message id="ignore.visibility">
        <source>File Visibility</source>
        <translation>文件可见性</translation>
    </message>
    <message id="diff.line_gutter">
        <source>Line selection. Use Up and Down to move, Shift to extend, Escape to clear.</source>
        <translation>行选择。使用上下方向键移动，按 Shift 扩展选择，按 Esc 清除。</translation>
    </message>
    <message id="diff.whole_line_hint">
        <source>Actions affect the outlined whole lines; Copy keeps your text selection.</source>
        <translation>操作作用于带轮廓的整行；“复制”会保留你的文本选择。</translation>
    </message>
    <message id="diff.line_unavailable">
        <source>Line actions require a loaded, ordinary text modification with Ignore Whitespace off.</source>
        <translation>行操作需要已加载的普通文本修改，且“忽略空白”处于关闭状态。</translation>
    </message>
    <message id="diff.repository_filter">
        <source>Hunks and lines of this file cannot be staged or discarded because the repository's own filter converts it. Stage or discard the whole file.</source>
        <translation>此文件由仓库自己的过滤器转换，因此无法暂存或丢弃其中的区块和行。请暂存或丢弃整个文件。</translation>
    </message>
    <message id="diff.copy_code">
        <source>Copy Code</source>
        <translation>复制代码</translation>
    </message>
    <message id="diff.apply_lines">
        <source>Stage / Unstage Selected Lines</source>
        <translation>暂存 / 取消暂存所选行</translation>
    </message>
    <message id="diff.discard_lines_preview">
        <source>Discard Selected Line Changes…</source>
        <translation>丢弃所选行的更改…</translation>
    </message>
    <message id="diff.hunk_actions">
        <source>Hunk Actions</source>
        <translation>块操作</translation>
    </message>
    <message id="diff.single_hunk">
        <source>Select changed lines within one hunk.</source>
        <translation>请在同一个块内选择已更改的行。</translation>
    </message>
    <message id="diff.discard_preview_title">
        <source>Discard Preview</source>
        <translation>丢弃预览</translation>
    </message>
    <message id="diff.discard_preview_before">
        <source>Current Working Tree</source>
        <translation>当前工作区</translation>
    </message>
    <message id="diff.discard_preview_after">
        <source>Working Tree After Discard</source>
        <translation>丢弃后的工作区</translation>
    </message>
    <message id="diff.discard_preview_preparing">
        <source>Preparing and checking the result…</source>
        <translation>正在准备并检查结果…</translation>
    </message>
    <message id="diff.discard_preview_confirm">
        <source>Confirm Discard</source>
        <translation>确认丢弃</translation>
    </message>
    <message id="diff.discard_preview_scope">
        <source>Only the selected changes will be discarded. Staged content and other changes are preserved. Unchanged regions may be omitted.</source>
        <translation>只会丢弃所选的更改。已暂存的内容和其他更改会保留。未更改的区域可能会省略。</translation>
    </message>
    <message id="diff.discard_preview_stale">
        <source>The file, index or selection changed. Refresh and select the changes again.</source>
        <translation>文件、索引或选择已更改。请刷新后重新选择更改。</translation>
    </message>
    <message id="diff.discard_preview_refresh_failed">
        <source>Discard completed, but refreshing failed. Retry only reloads the repository state.</source>
        <translation>丢弃已完成，但刷新失败。“重试”只会重新加载仓库状态。</translation>
    </message>
    <message id="diff.discard_preview_verification">
        <source>Git applied the discard, but an external change prevented result verification. Refresh and inspect the file; do not repeat the discard.</source>
        <translation>Git 已执行丢弃，但外部更改导致无法验证结果。请刷新并检查该文件；不要重复丢弃。</translation>
    </message>
    <message id="diff.copy_old_code">
        <source>Copy Old Side Code</source>
        <translation>复制旧版本代码</translation>
    </message>
    <message id="diff.copy_new_code">
        <source>Copy New Side Code</source>
        <translation>复制新版本代码</translation>
    </message>
    <message id="diff.layout">
        <source>Diff Layout</source>
        <translation>差异布局</translation>
    </message>
    <message id="diff.side_by_side">
        <source>Side by Side</source>
        <translation>并排</translation>
    </message>
    <message id="diff.image_comparison">
        <source>Image Comparison</source>
        <translation>图像比较</translation>
    </message>
    <message id="diff.overlay">
        <source>Overlay</source>
        <translation>叠加</translation>
    </message>
    <message id="diff.overlay_opacity">
        <source>Overlay Opacity</source>
        <translation>叠加不透明度</translation>
    </message>
    <message id="diff.before">
        <source>Before</source>
        <translation>之前</translation>
    </message>
    <message id="diff.after">
        <source>After</source>
        <translation>之后</translation>
    </message>
    <message id="diff.image_missing">
        <source>No image in this revision</source>
        <translation>此修订中没有图像</translation>
    </message>
    <message id="diff.loading">
        <source>Loading diff...</source>
        <translation>正在加载差异...</translation>
    </message>
    <message id="diff.no_text_title">
        <source>No Text Diff</source>
        <translation>没有文本差异</translation>
    </message>
    <message id="diff.no_text_description">
        <source>The selected file has no displayable text changes.</source>
        <translation>所选文件没有可显示的文本更改。</translation>
    </message>
    <message id="diff.select_title">
        <source>Select a Change</source>
        <translation>选择一项更改</translation>
    </message>
    <message id="diff.select_description">
        <source>Choose a staged or unstaged file to inspect its diff.</source>
        <translation>选择一个已暂存或未暂存的文件以查看其差异。</translation>
    </message>
    <message id="diff.staged_badge">
        <source>STAGED</source>
        <translation>已暂存</translation>
    </message>
    <message id="diff.unstaged_badge">
        <source>UNSTAGED</source>
        <translation>未暂存</translation>
    </message>
    <message id="diff.title">
        <source>Diff</source>
        <translation>差异</translation>
    </message>
    <message id="diff.previous_hunk_help">
        <source>Previous Hunk (Alt+↑)</source>
        <translation>上一个块（Alt+↑）</translation>
    </message>
    <message id="diff.next_hunk_help">
        <source>Next Hunk (Alt+↓)</source>
        <translation>下一个块（Alt+↓）</translation>
    </message>
    <message id="diff.cancel_loading">
        <source>Cancel Diff Loading</source>
        <translation>取消加载差异</translation>
    </message>
    <message id="diff.context_lines">
        <source>Context</source>
        <translation>上下文</translation>
    </message>
    <message id="diff.load_failed">
        <source>Diff Load Failed</source>
        <translation>差异加载失败</translation>
    </message>
    <message id="diff.ignore_whitespace">
        <source>Ignore Whitespace</source>
        <translation>忽略空白</translation>
    </message>
    <message id="diff.next_match">
        <source>Next Match</source>
        <translation>下一个匹配</translation>
    </message>
    <message id="diff.no_matches">
        <source>No matches</source>
        <translation>没有匹配项</translation>
    </message>
    <message id="diff.previous_match">
        <source>Previous Match</source>
        <translation>上一个匹配</translation>
    </message>
    <message id="diff.search">
        <source>Search diff</source>
        <translation>搜索差异</translation>
    </message>
    <message id="diff.wrap_lines">
        <source>Wrap Lines</source>
        <translation>自动换行</translation>
    </message>
    <message id="diff.loading_cancelled">
        <source>Diff Loading Cancelled</source>
        <translation>已取消加载差异</translation>
    </message>
    <message id="diff.loading_cancelled_description">
        <source>Reload the selected file to try again.</source>
        <translation>重新加载所选文件以重试。</translation>
    </message>
    <message id="diff.maximum_reached">
        <source>100 MB limit reached</source>
        <translation>已达到 100 MB 上限</translation>
    </message>
    <message id="diff.limit_reached">
        <source>%@ limit reached</source>
        <translation>已达到 %@ 上限</translation>
    </message>
    <message id="patch.clipboard">
        <source>Clipboard</source>
        <translation>剪贴板</translation>
    </message>
    <message id="patch.index">
        <source>Index</source>
        <translation>索引</translation>
    </message>
    <message id="patch.actions">
        <source>Patch Actions</source>
        <translation>补丁操作</translation>
    </message>
    <message id="patch.save">
        <source>Save as Patch</source>
        <translation>另存为补丁</translation>
    </message>
    <message id="patch.copy">
        <source>Copy as Patch</source>
        <translation>复制为补丁</translation>
    </message>
    <message id="patch.save_hunk">
        <source>Save Hunk as Patch</source>
        <translation>将块另存为补丁</translation>
    </message>
    <message id="patch.copy_hunk">
        <source>Copy Hunk as Patch</source>
        <translation>将块复制为补丁</translation>
    </message>
    <message id="patch.apply">
        <source>Apply Patch</source>
        <translation>应用补丁</translation>
    </message>
    <message id="patch.apply_file">
        <source>Apply Patch from File</source>
        <translation>从文件应用补丁</translation>
    </message>
    <message id="patch.apply_clipboard">
        <source>Apply Patch from Clipboard</source>
        <translation>从剪贴板应用补丁</translation>
    </message>
    <message id="patch.target">
        <source>Target</source>
        <translation>目标</translation>
    </message>
    <message id="patch.reverse">
        <source>Reverse</source>
        <translation>反向</translation>
    </message>
    <message id="patch.three_way">
        <source>3-Way</source>
        <translation>三方合并</translation>
    </message>
    <message id="patch.three_way_index">
        <source>3-Way applies to both the working tree and index.</source>
        <translation>三方合并会同时应用到工作区和索引。</translation>
    </message>
    <message id="patch.checking">
        <source>Checking Patch...</source>
        <translation>正在检查补丁...</translation>
    </message>
    <message id="patch.cancel_check">
        <source>Cancel Check</source>
        <translation>取消检查</translation>
    </message>
    <message id="patch.check_failed">
        <source>Patch Check Failed</source>
        <translation>补丁检查失败</translation>
    </message>
    <message id="patch.recheck">
        <source>Check Again</source>
        <translation>重新检查</translation>
    </message>
    <message id="patch.can_apply">
        <source>Patch can be applied</source>
        <translation>补丁可以应用</translation>
    </message>
    <message id="patch.cannot_apply">
        <source>Patch cannot be applied</source>
        <translation>补丁无法应用</translation>
    </message>
    <message id="patch.not_checked">
        <source>Patch has not been checked</source>
        <translation>尚未检查补丁</translation>
    </message>
    <message id="patch.applying_no_cancel">
        <source>Applying Patch cannot be cancelled</source>
        <translation>应用补丁无法取消</translation>
    </message>
    <message id="patch.clipboard_empty">
        <source>The clipboard does not contain Patch text.</source>
        <translation>剪贴板中没有补丁文本。</translation>
    </message>
    <message id="patch.too_large">
        <source>Patch exceeds the 100 MiB limit.</source>
        <translation>补丁超过 100 MiB 上限。</translation>
    </message>
    <message id="conflict.title">
        <source>Conflicts</source>
        <translation>冲突</translation>
    </message>
    <message id="conflict.resolve">
        <source>Resolve</source>
        <translation>解决</translation>
    </message>
    <message id="conflict.accept_ours">
        <source>Accept Ours</source>
        <translation>接受我方</translation>
    </message>
    <message id="conflict.accept_theirs">
        <source>Accept Theirs</source>
        <translation>接受对方</translation>
    </message>
    <message id="conflict.accept_both">
        <source>Accept Both</source>
        <translation>接受双方</translation>
    </message>
    <message id="conflict.mark_resolved">
        <source>Mark Resolved</source>
        <translation>标记为已解决</translation>
    </message>
    <message id="conflict.view">
        <source>View Conflicts</source>
        <translation>查看冲突</translation>
    </message>
    <message id="conflict.all_resolved">
        <source>All Conflicts Resolved</source>
        <translation>所有冲突均已解决</translation>
    </message>
    <message id="conflict.all_resolved_description">
        <source>Continue the operation to finish, or abort to restore its original state.</source>
        <translation>继续该操作以完成，或中止以恢复其原始状态。</translation>
    </message>
    <message id="conflict.rebase_side_semantics">
        <source>During a rebase, Ours is the target branch and Theirs is the commit being replayed.</source>
        <translation>变基期间，“我方”是目标分支，“对方”是正在重放的提交。</translation>
    </message>
    <message id="conflict.editor.edit">
        <source>Edit Conflict</source>
        <translation>编辑冲突</translation>
    </message>
    <message id="conflict.editor.title">
        <source>Conflict Editor</source>
        <translation>冲突编辑器</translation>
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
        <translation>对方</translation>
    </message>
    <message id="conflict.editor.result">
        <source>Result</source>
        <translation>结果</translation>
    </message>
    <message id="conflict.editor.target_ours">
        <source>Target Branch (Ours)</source>
        <translation>目标分支（我方）</translation>
    </message>
    <message id="conflict.editor.replayed_theirs">
        <source>Replayed Commit (Theirs)</source>
        <translation>重放的提交（对方）</translation>
    </message>
    <message id="conflict.editor.use_ours">
        <source>Use Ours</source>
        <translation>使用我方</translation>
    </message>
    <message id="conflict.editor.use_theirs">
        <source>Use Theirs</source>
        <translation>使用对方</translation>
    </message>
    <message id="conflict.editor.save_resolved">
        <source>Save &amp; Mark Resolved</source>
        <translation>保存并标记为已解决</translation>
    </message>
    <message id="conflict.editor.loading">
        <source>Loading conflict...</source>
        <translation>正在加载冲突...</translation>
    </message>
    <message id="conflict.editor.load_failed">
        <source>Unable to Load Conflict</source>
        <translation>无法加载冲突</translation>
    </message>
    <message id="conflict.editor.unavailable">
        <source>Built-In Editor Unavailable</source>
        <translation>内置编辑器不可用</translation>
    </message>
    <message id="conflict.editor.side_missing">
        <source>Not present</source>
        <translation>不存在</translation>
    </message>
    <message id="conflict.editor.previous">
        <source>Previous Conflict</source>
        <translation>上一个冲突</translation>
    </message>
    <message id="conflict.editor.next">
        <source>Next Conflict</source>
        <translation>下一个冲突</translation>
    </message>
    <message id="conflict.editor.unsaved">
        <source>Unsaved Changes</source>
        <translation>未保存的更改</translation>
    </message>
    <message id="conflict.editor.reload">
        <source>Reload</source>
        <translation>重新加载</translation>
    </message>
    <message id="conflict.edited_since_written">
        <source>This file was edited after Git wrote the conflict. Accepting a whole version replaces those edits.</source>
        <translation>此文件在 Git 写入冲突后已被编辑。接受整个版本将替换这些编辑。</translation>
    </message>
    <message id="conflict.markers_remain">
        <source>This file still contains conflict markers. Mark it resolved anyway?</source>
        <translation>此文件仍包含冲突标记。仍要标记为已解决吗？</translation>
    </message>
    <message id="operation.continue">
        <source>Continue</source>
        <translation>继续</translation>
    </message>
    <message id="operation.skip">
        <source>Skip</source>
        <translation>跳过</translation>
    </message>
    <message id="operation.abort">
        <source>Abort</source>
        <translation>中止</translation>
    </message>
    <message id="operation.abort_title">
        <source>Abort In-Progress Operation?</source>
        <translation>要中止进行中的操作吗？</translation>
    </message>
    <message id="operation.abort_warning">
        <source>Git will restore the repository to the state before this operation began.</source>
        <translation>Git 会将仓库恢复到此操作开始之前的状态。</translation>
    </message>
    <message id="rebase.interactive">
        <source>Interactive Rebase</source>
        <translation>交互式变基</translation>
    </message>
    <message id="rebase.start">
        <source>Start Rebase</source>
        <translation>开始变基</translation>
    </message>
    <message id="rebase.action">
        <source>Action</source>
        <translation>操作</translation>
    </message>
    <message id="rebase.new_message">
        <source>New Commit Message</source>
        <translation>新的提交说明</translation>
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
        <translation>此变基计划包含合并提交。不支持保留合并的变基。</translation>
    </message>
    <message id="history.cherry_pick">
        <source>Cherry-pick</source>
        <translation>拣选</translation>
    </message>
    <message id="history.revert">
        <source>Revert Commit</source>
        <translation>还原提交</translation>
    </message>
    <message id="history.reset">
        <source>Reset</source>
        <translation>重置</translation>
    </message>
    <message id="history.reset_mode">
        <source>Reset Mode</source>
        <translation>重置模式</translation>
    </message>
    <message id="history.reset_soft">
        <source>Soft</source>
        <translation>软重置</translation>
    </message>
    <message id="history.reset_mixed">
        <source>Mixed</source>
        <translation>混合重置</translation>
    </message>
    <message id="history.reset_hard">
        <source>Hard</source>
        <translation>硬重置</translation>
    </message>
    <message id="history.reset_soft_description">
        <source>Move HEAD while preserving the index and working tree.</source>
        <translation>移动 HEAD，同时保留索引和工作区。</translation>
    </message>
    <message id="history.reset_mixed_description">
        <source>Move HEAD and reset the index while preserving working tree files.</source>
        <translation>移动 HEAD 并重置索引，同时保留工作区中的文件。</translation>
    </message>
    <message id="history.reset_hard_description">
        <source>Move HEAD and permanently overwrite tracked index and working tree changes.</source>
        <translation>移动 HEAD，并永久覆盖已跟踪的索引和工作区更改。</translation>
    </message>
    <message id="history.mainline_parent">
        <source>Mainline Parent</source>
        <translation>主线父提交</translation>
    </message>
    <message id="history.more_actions">
        <source>More Commit Actions</source>
        <translation>更多提交操作</translation>
    </message>
    <message id="history.search">
        <source>Search Commits</source>
        <translation>搜索提交</translation>
    </message>
    <message id="history.commit_search_help">
        <source>Search commit titles, author names/emails, hashes and reference labels according to the selected field. The path filter below limits results to commits that changed matching files or folders. Both conditions apply together.</source>
        <translation>根据所选字段搜索提交标题、作者姓名/邮箱、哈希和引用标签。下方的路径过滤条件将结果限制为更改了匹配文件或文件夹的提交。两个条件同时生效。</translation>
    </message>
    <message id="history.search_field">
        <source>Search Field</source>
        <translation>搜索字段</translation>
    </message>
    <message id="history.search_all">
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message id="history.commit_message">
        <source>Message</source>
        <translation>说明</translation>
    </message>
    <message id="history.hash">
        <source>Hash</source>
        <translation>哈希</translation>
    </message>
    <message id="history.clear_filters">
        <source>Clear Filters</source>
        <translation>清除过滤条件</translation>
    </message>
    <message id="history.path">
        <source>Path</source>
        <translation>路径</translation>
    </message>
    <message id="history.path_scope">
        <source>Changed paths</source>
        <translation>更改的路径</translation>
    </message>
    <message id="history.path_filter_placeholder">
        <source>Filter by file or folder path (e.g. src/)</source>
        <translation>按文件或文件夹路径过滤（例如 src/）</translation>
    </message>
    <message id="history.path_match">
        <source>Path Matching</source>
        <translation>路径匹配</translation>
    </message>
    <message id="history.path_ignore_case">
        <source>Ignore Case</source>
        <translation>忽略大小写</translation>
    </message>
    <message id="history.path_follow">
        <source>Follow Renames</source>
        <translation>跟随重命名</translation>
    </message>
    <message id="history.path_follow_hint">
        <source>Requires one exact file path, case-sensitive, on one branch or reference.</source>
        <translation>需要在一个分支或引用上使用一个精确且区分大小写的文件路径。</translation>
    </message>
    <message id="history.path_help">
        <source>Paths are relative to the repository root. Separate alternatives with semicolons; use double quotes for paths containing semicolons or leading/trailing spaces. Spaces inside names are kept. Path conditions are combined with the text, reference and date filters. Glob: * matches within a directory; ** spans directories. Follow Renames requires one exact, case-sensitive file on one reference.</source>
        <translation>路径相对于仓库根目录。用分号分隔多个候选项；路径中包含分号或首尾空格时请使用双引号。名称中的空格会保留。路径条件会与文本、引用和日期过滤条件组合使用。通配模式：* 在单个目录内匹配；** 可跨越多级目录。“跟随重命名”要求在一个引用上使用一个精确且区分大小写的文件。</translation>
    </message>
    <message id="history.reference">
        <source>Reference</source>
        <translation>引用</translation>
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
        <translation>刷新历史</translation>
    </message>
    <message id="history.copy_hash">
        <source>Copy Commit Hash</source>
        <translation>复制提交哈希</translation>
    </message>
    <message id="history.cancel_loading">
        <source>Cancel History Loading</source>
        <translation>取消加载历史</translation>
    </message>
    <message id="history.close_diff">
        <source>Close Commit Diff</source>
        <translation>关闭提交差异</translation>
    </message>
    <message id="history.column_graph">
        <source>Graph</source>
        <translation>图形</translation>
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
        <translation>正在加载历史...</translation>
    </message>
    <message id="history.loading_commit">
        <source>Loading commit...</source>
        <translation>正在加载提交...</translation>
    </message>
    <message id="history.loading_diff">
        <source>Loading commit diff...</source>
        <translation>正在加载提交差异...</translation>
    </message>
    <message id="history.loading_cancelled">
        <source>History Loading Cancelled</source>
        <translation>已取消加载历史</translation>
    </message>
    <message id="history.loading_cancelled_description">
        <source>Reload history to start again from the current HEAD.</source>
        <translation>重新加载历史，从当前 HEAD 重新开始。</translation>
    </message>
    <message id="history.loading_more">
        <source>Loading more commits...</source>
        <translation>正在加载更多提交...</translation>
    </message>
    <message id="history.load_more">
        <source>Load More</source>
        <translation>加载更多</translation>
    </message>
    <message id="history.load_failed">
        <source>Unable to Load History</source>
        <translation>无法加载历史</translation>
    </message>
    <message id="history.detail_load_failed">
        <source>Unable to Load Commit</source>
        <translation>无法加载提交</translation>
    </message>
    <message id="history.diff_load_failed">
        <source>Unable to Load Commit Diff</source>
        <translation>无法加载提交差异</translation>
    </message>
    <message id="history.no_commits">
        <source>No Commits</source>
        <translation>没有提交</translation>
    </message>
    <message id="history.no_commits_description">
        <source>The current branch does not contain any commits.</source>
        <translation>当前分支不包含任何提交。</translation>
    </message>
    <message id="history.merge_commit">
        <source>Merge Commit</source>
        <translation>合并提交</translation>
    </message>
    <message id="history.collapse_merge">
        <source>Collapse Merged Branch</source>
        <translation>折叠合并的分支</translation>
    </message>
    <message id="history.collapse_blocked_references">
        <source>This merged branch contains a referenced commit and must remain visible.</source>
        <translation>此合并的分支包含被引用的提交，必须保持可见。</translation>
    </message>
    <message id="history.collapse_blocked_limit">
        <source>This merged branch exceeds the safe collapse limits.</source>
        <translation>此合并的分支超出了安全折叠的限制。</translation>
    </message>
    <message id="history.collapse_filter_unavailable">
        <source>Clear text, path, and date filters to collapse merged branches.</source>
        <translation>请清除文本、路径和日期过滤条件以折叠合并的分支。</translation>
    </message>
    <message id="history.select_commit">
        <source>Select a Commit</source>
        <translation>选择一个提交</translation>
    </message>
    <message id="history.select_commit_description">
        <source>Choose a commit to inspect its metadata and changed files.</source>
        <translation>选择一个提交以查看其元数据和更改的文件。</translation>
    </message>
    <message id="history.select_file">
        <source>Select a Changed File</source>
        <translation>选择一个更改的文件</translation>
    </message>
    <message id="history.select_file_description">
        <source>Choose a file above to inspect its changes in this commit.</source>
        <translation>选择上方的一个文件以查看其在此提交中的更改。</translation>
    </message>
    <message id="history.author">
        <source>Author</source>
        <translation>作者</translation>
    </message>
    <message id="history.authored">
        <source>Authored</source>
        <translation>创作时间</translation>
    </message>
    <message id="history.committer">
        <source>Committer</source>
        <translation>提交者</translation>
    </message>
    <message id="history.committed">
        <source>Committed</source>
        <translation>提交时间</translation>
    </message>
    <message id="history.parents">
        <source>Parents</source>
        <translation>父提交</translation>
    </message>
    <message id="history.none">
        <source>None</source>
        <translation>无</translation>
    </message>
    <message id="history.binary">
        <source>Binary</source>
        <translation>二进制</translation>
    </message>
    <message id="reflog.all_references">
        <source>All References</source>
        <translation>所有引用</translation>
    </message>
    <message id="reflog.search_loaded">
        <source>Search loaded events</source>
        <translation>搜索已加载的事件</translation>
    </message>
    <message id="reflog.recover_branch">
        <source>Recover as New Branch…</source>
        <translation>恢复为新分支…</translation>
    </message>
    <message id="reflog.recovery_hint">
        <source>Create a new branch at this fixed commit. Your current branch, staged changes and working files stay unchanged. Expired or removed objects cannot be recovered.</source>
        <translation>在此固定提交处创建新分支。你当前的分支、已暂存的更改和工作文件保持不变。已过期或已删除的对象无法恢复。</translation>
    </message>
    <message id="reflog.recovery_created">
        <source>Recovery branch created. Your working tree is unchanged.</source>
        <translation>已创建恢复分支。你的工作区未被更改。</translation>
    </message>
    <message id="reflog.loaded_hint">
        <source>Search covers loaded events only, up to 500. Reflogs are local and expire according to Git settings.</source>
        <translation>搜索仅覆盖已加载的事件，最多 500 条。引用日志保存在本地，并按 Git 设置过期。</translation>
    </message>
    <message id="reflog.title">
        <source>Undo / Redo</source>
        <translation>撤销 / 重做</translation>
    </message>
    <message id="reflog.empty">
        <source>No reflog entries</source>
        <translation>没有引用日志条目</translation>
    </message>
    <message id="reflog.undo_unavailable">
        <source>Undo is not available: %@</source>
        <translation>撤销不可用：%@</translation>
    </message>
    <message id="reflog.redo_unavailable">
        <source>Redo is not available: %@</source>
        <translation>重做不可用：%@</translation>
    </message>
    <message id="reflog.refusal.operation_in_progress">
        <source>an operation is in progress. Finish or abort it first.</source>
        <translation>有操作正在进行。请先完成或中止它。</translation>
    </message>
    <message id="reflog.refusal.untracked_files">
        <source>the working tree has untracked files, which moving the branch could overwrite. Move them away or remove them first.</source>
        <translation>工作区有未跟踪的文件，移动分支可能会覆盖它们。请先将它们移走或删除。</translation>
    </message>
    <message id="reflog.refusal.local_changes">
        <source>the working tree has changes. Commit or stash them first.</source>
        <translation>工作区有更改。请先提交或储藏它们。</translation>
    </message>
    <message id="reflog.refusal.no_earlier_position">
        <source>the reflog holds no earlier position of this branch.</source>
        <translation>引用日志中没有此分支更早的位置。</translation>
    </message>
    <message id="reflog.refusal.switched_branches">
        <source>HEAD's last event was a switch between branches, and undo would move this branch to the other branch's commit.</source>
        <translation>HEAD 的上一个事件是分支切换，撤销会将此分支移到另一个分支的提交。</translation>
    </message>
    <message id="reflog.refusal.not_a_branch_move">
        <source>HEAD's last event, such as a stash, did not move this branch, and undo never moves a branch past an event it does not undo.</source>
        <translation>HEAD 的上一个事件（例如储藏）没有移动此分支，而撤销绝不会让分支越过它无法撤销的事件。</translation>
    </message>
    <message id="reflog.refusal.nothing_to_redo">
        <source>there is no undo to redo.</source>
        <translation>没有可重做的撤销。</translation>
    </message>
    <message id="reflog.refusal.moved_since_undo">
        <source>HEAD moved after the undo.</source>
        <translation>撤销之后 HEAD 已移动。</translation>
    </message>
    <message id="reflog.refusal.other_branch">
        <source>the undo moved another branch.</source>
        <translation>撤销移动的是另一个分支。</translation>
    </message>
    <message id="commit_tree.browse">
        <source>Browse Files</source>
        <translation>浏览文件</translation>
    </message>
    <message id="commit_tree.files">
        <source>Repository Files</source>
        <translation>仓库文件</translation>
    </message>
    <message id="commit_tree.preview">
        <source>Preview</source>
        <translation>预览</translation>
    </message>
    <message id="commit_tree.parent_diff">
        <source>Parent Diff</source>
        <translation>与父提交的差异</translation>
    </message>
    <message id="commit_tree.loading">
        <source>Loading snapshot…</source>
        <translation>正在加载快照…</translation>
    </message>
    <message id="commit_tree.snapshot">
        <source>Read-only snapshot at this commit. Expand folders to load their contents.</source>
        <translation>此提交处的只读快照。展开文件夹以加载其内容。</translation>
    </message>
    <message id="commit_tree.select">
        <source>Select a File</source>
        <translation>选择一个文件</translation>
    </message>
    <message id="commit_tree.select_hint">
        <source>Browse all files at this commit, including unchanged files.</source>
        <translation>浏览此提交处的所有文件，包括未更改的文件。</translation>
    </message>
    <message id="commit_tree.directory">
        <source>Directory</source>
        <translation>目录</translation>
    </message>
    <message id="commit_tree.directory_hint">
        <source>Expand this folder to browse files, or open its File History.</source>
        <translation>展开此文件夹以浏览文件，或打开其文件历史。</translation>
    </message>
    <message id="commit_tree.submodule">
        <source>Submodule Commit</source>
        <translation>子模块提交</translation>
    </message>
    <message id="commit_tree.symlink">
        <source>Symbolic Link Target</source>
        <translation>符号链接目标</translation>
    </message>
    <message id="commit_tree.binary_hint">
        <source>This file has no UTF-8 text or supported image preview.</source>
        <translation>此文件没有 UTF-8 文本，也没有受支持的图像预览。</translation>
    </message>
    <message id="commit_tree.truncated">
        <source>Preview is incomplete. Load more to increase the size limit.</source>
        <translation>预览不完整。加载更多以提高大小上限。</translation>
    </message>
    <message id="commit_tree.unchanged">
        <source>This path has no changes against the selected parent.</source>
        <translation>此路径相对于所选父提交没有更改。</translation>
    </message>
    <message id="commit_tree.failed">
        <source>Unable to Load Snapshot</source>
        <translation>无法加载快照</translation>
    </message>
    <message id="commit_tree.node_limit">
        <source>The browser has reached its 20,000-entry limit. Close and reopen to browse another folder.</source>
        <translation>浏览器已达到 20,000 个条目的上限。请关闭后重新打开以浏览其他文件夹。</translation>
    </message>
    <message id="commit_tree.cancelled">
        <source>Snapshot loading was cancelled.</source>
        <translation>已取消加载快照。</translation>
    </message>
    <message id="revision_comparison.title">
        <source>Compare Revisions…</source>
        <translation>比较修订…</translation>
    </message>
    <message id="revision_comparison.base">
        <source>Base commit, branch or tag</source>
        <translation>基准提交、分支或标签</translation>
    </message>
    <message id="revision_comparison.target">
        <source>Target commit, branch or tag</source>
        <translation>目标提交、分支或标签</translation>
    </message>
    <message id="revision_comparison.compare">
        <source>Compare</source>
        <translation>比较</translation>
    </message>
    <message id="revision_comparison.swap">
        <source>Swap A and B</source>
        <translation>交换 A 和 B</translation>
    </message>
    <message id="revision_comparison.hint">
        <source>Changes from A to B. Results keep the resolved commits shown below; compare again to use updated branches or tags.</source>
        <translation>从 A 到 B 的更改。结果会保留下方显示的已解析提交；要使用更新后的分支或标签，请重新比较。</translation>
    </message>
    <message id="revision_comparison.empty">
        <source>No changed files between these commits.</source>
        <translation>这些提交之间没有更改的文件。</translation>
    </message>
    <message id="revision_comparison.objects">
        <source>Object Previews</source>
        <translation>对象预览</translation>
    </message>
    <message id="revision_comparison.metadata_only">
        <source>No text changes. Check the paths and modes above, or open Object Previews for images and file contents.</source>
        <translation>没有文本更改。请检查上方的路径和模式，或打开“对象预览”查看图像和文件内容。</translation>
    </message>
    <message id="branch.worktree_guard">
        <source>This branch is checked out in the worktrees below. Manage them before deleting either the local or remote branch.</source>
        <translation>此分支已在下列工作树中检出。删除本地或远程分支前，请先处理这些工作树。</translation>
    </message>
    <message id="branch.remote_deleted_partial">
        <source>The remote branch was deleted, but the local branch remains. Retry will delete only the local branch.</source>
        <translation>远程分支已删除，但本地分支仍然存在。“重试”只会删除本地分支。</translation>
    </message>
    <message id="branch.local">
        <source>Local Branches</source>
        <translation>本地分支</translation>
    </message>
    <message id="branch.create">
        <source>Create Branch</source>
        <translation>创建分支</translation>
    </message>
    <message id="branch.create_here">
        <source>Create Branch Here</source>
        <translation>在此创建分支</translation>
    </message>
    <message id="branch.rename">
        <source>Rename Branch</source>
        <translation>重命名分支</translation>
    </message>
    <message id="branch.switch">
        <source>Switch Branch</source>
        <translation>切换分支</translation>
    </message>
    <message id="branch.merge_into_current">
        <source>Merge into Current Branch</source>
        <translation>合并到当前分支</translation>
    </message>
    <message id="branch.rebase_current_onto">
        <source>Rebase Current Branch onto This</source>
        <translation>将当前分支变基到此分支</translation>
    </message>
    <message id="branch.show_in_history">
        <source>Show in History</source>
        <translation>在历史中显示</translation>
    </message>
    <message id="branch.stash_and_switch">
        <source>Stash and Switch</source>
        <translation>储藏并切换</translation>
    </message>
    <message id="branch.auto_stash_and_reapply">
        <source>Auto Stash &amp; Reapply</source>
        <translation>自动储藏并重新应用</translation>
    </message>
    <message id="branch.delete">
        <source>Delete Branch</source>
        <translation>删除分支</translation>
    </message>
    <message id="branch.force_delete_option">
        <source>Force Delete</source>
        <translation>强制删除</translation>
    </message>
    <message id="branch.force_switch">
        <source>Force Switch and Discard Tracked Changes</source>
        <translation>强制切换并丢弃已跟踪文件的更改</translation>
    </message>
    <message id="branch.name">
        <source>Branch Name</source>
        <translation>分支名称</translation>
    </message>
    <message id="branch.start_point">
        <source>Start Point</source>
        <translation>起点</translation>
    </message>
    <message id="branch.head">
        <source>HEAD</source>
        <translation>HEAD</translation>
    </message>
    <message id="branch.checkout_after_create">
        <source>Check Out After Creating</source>
        <translation>创建后检出</translation>
    </message>
    <message id="branch.current_name">
        <source>Current Name</source>
        <translation>当前名称</translation>
    </message>
    <message id="tag.title">
        <source>Tags</source>
        <translation>标签</translation>
    </message>
    <message id="tag.item">
        <source>Tag</source>
        <translation>标签</translation>
    </message>
    <message id="tag.create">
        <source>Create Tag</source>
        <translation>创建标签</translation>
    </message>
    <message id="tag.refresh">
        <source>Refresh Tags</source>
        <translation>刷新标签</translation>
    </message>
    <message id="tag.checkout">
        <source>Check Out Tag</source>
        <translation>检出标签</translation>
    </message>
    <message id="tag.force_checkout">
        <source>Force Checkout and Discard Tracked Changes</source>
        <translation>强制检出并丢弃已跟踪文件的更改</translation>
    </message>
    <message id="tag.push">
        <source>Push Tag</source>
        <translation>推送标签</translation>
    </message>
    <message id="tag.delete">
        <source>Delete Tag</source>
        <translation>删除标签</translation>
    </message>
    <message id="tag.delete_remote_option">
        <source>Also delete from remote</source>
        <translation>同时从远程仓库删除</translation>
    </message>
    <message id="tag.remote_deleted_partial">
        <source>The remote tag has been handled. Retry will only delete the selected local tag.</source>
        <translation>远程标签已处理。“重试”只会删除所选的本地标签。</translation>
    </message>
    <message id="tag.deleted_refresh_failed">
        <source>The tag was deleted, but refreshing the repository failed. Close this sheet and refresh; deletion will not be repeated.</source>
        <translation>标签已删除，但刷新仓库失败。请关闭此面板并刷新；删除不会重复执行。</translation>
    </message>
    <message id="tag.annotated">
        <source>Annotated</source>
        <translation>附注标签</translation>
    </message>
    <message id="tag.lightweight">
        <source>Lightweight</source>
        <translation>轻量标签</translation>
    </message>
    <message id="tag.name">
        <source>Tag Name</source>
        <translation>标签名称</translation>
    </message>
    <message id="tag.type">
        <source>Tag Type</source>
        <translation>标签类型</translation>
    </message>
    <message id="tag.target_commit">
        <source>Target Commit</source>
        <translation>目标提交</translation>
    </message>
    <message id="tag.object">
        <source>Tag Object</source>
        <translation>标签对象</translation>
    </message>
    <message id="tag.object_type">
        <source>Object Type</source>
        <translation>对象类型</translation>
    </message>
    <message id="tag.created">
        <source>Created</source>
        <translation>创建时间</translation>
    </message>
    <message id="tag.message">
        <source>Message</source>
        <translation>说明</translation>
    </message>
    <message id="tag.no_message">
        <source>Lightweight tags do not contain a tag message.</source>
        <translation>轻量标签不包含标签说明。</translation>
    </message>
    <message id="tag.loading">
        <source>Loading tags...</source>
        <translation>正在加载标签...</translation>
    </message>
    <message id="tag.load_failed">
        <source>Unable to Load Tags</source>
        <translation>无法加载标签</translation>
    </message>
    <message id="tag.empty">
        <source>No Tags</source>
        <translation>没有标签</translation>
    </message>
    <message id="tag.empty_description">
        <source>Repository tags will appear here.</source>
        <translation>仓库的标签将显示在这里。</translation>
    </message>
    <message id="tag.select">
        <source>Select a Tag</source>
        <translation>选择一个标签</translation>
    </message>
    <message id="tag.select_description">
        <source>Choose a tag in the sidebar to inspect its target and message.</source>
        <translation>在侧边栏中选择一个标签以查看其目标和说明。</translation>
    </message>
    <message id="tag.loading_remotes">
        <source>Loading remotes...</source>
        <translation>正在加载远程仓库...</translation>
    </message>
    <message id="stash.title">
        <source>Stashes</source>
        <translation>储藏</translation>
    </message>
    <message id="stash.item">
        <source>Stash</source>
        <translation>储藏</translation>
    </message>
    <message id="stash.create">
        <source>Stash Changes</source>
        <translation>储藏更改</translation>
    </message>
    <message id="stash.refresh">
        <source>Refresh Stashes</source>
        <translation>刷新储藏</translation>
    </message>
    <message id="stash.apply">
        <source>Apply</source>
        <translation>应用</translation>
    </message>
    <message id="stash.pop">
        <source>Apply &amp; Delete</source>
        <translation>应用并删除</translation>
    </message>
    <message id="stash.drop">
        <source>Drop</source>
        <translation>丢弃</translation>
    </message>
    <message id="stash.branch">
        <source>Create Branch from Stash</source>
        <translation>从储藏创建分支</translation>
    </message>
    <message id="stash.branch_description">
        <source>Creates and checks out a branch at the stash base, applies the stash, then drops it after a successful apply.</source>
        <translation>在储藏的基准处创建并检出分支，应用该储藏，应用成功后将其丢弃。</translation>
    </message>
    <message id="stash.changes">
        <source>Changes</source>
        <translation>更改</translation>
    </message>
    <message id="stash.all_changes">
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message id="stash.staged_changes">
        <source>Staged</source>
        <translation>仅已暂存</translation>
    </message>
    <message id="stash.unstaged_changes">
        <source>Keep Staged</source>
        <translation>保留已暂存</translation>
    </message>
    <message id="stash.keep_staged_note">
        <source>Staged changes remain in your working tree and index. The stash still saves both staged and unstaged changes.</source>
        <translation>已暂存的更改会保留在工作区和索引中。储藏仍会同时保存已暂存和未暂存的更改。</translation>
    </message>
    <message id="stash.include_untracked">
        <source>Include Untracked Files</source>
        <translation>包括未跟踪文件</translation>
    </message>
    <message id="stash.message_optional">
        <source>Message (Optional)</source>
        <translation>说明（可选）</translation>
    </message>
    <message id="stash.staged_untracked_note">
        <source>Git does not allow untracked files in a staged-only stash.</source>
        <translation>Git 不允许在仅含已暂存内容的储藏中包含未跟踪文件。</translation>
    </message>
    <message id="stash.loading_list">
        <source>Loading stashes...</source>
        <translation>正在加载储藏列表...</translation>
    </message>
    <message id="stash.loading_detail">
        <source>Loading stash...</source>
        <translation>正在加载储藏...</translation>
    </message>
    <message id="stash.cancel_loading">
        <source>Cancel Stash Loading</source>
        <translation>取消加载储藏</translation>
    </message>
    <message id="stash.loading_cancelled">
        <source>Stash Loading Cancelled</source>
        <translation>已取消加载储藏</translation>
    </message>
    <message id="stash.loading_cancelled_description">
        <source>Reload the selected stash to inspect its changes.</source>
        <translation>重新加载所选储藏以查看其更改。</translation>
    </message>
    <message id="stash.load_failed">
        <source>Unable to Load Stash</source>
        <translation>无法加载储藏</translation>
    </message>
    <message id="stash.empty">
        <source>No Stashes</source>
        <translation>没有储藏</translation>
    </message>
    <message id="stash.empty_description">
        <source>Saved worktree changes will appear here.</source>
        <translation>已保存的工作区更改将显示在这里。</translation>
    </message>
    <message id="stash.select">
        <source>Select a Stash</source>
        <translation>选择一个储藏</translation>
    </message>
    <message id="stash.select_description">
        <source>Choose a stash in the sidebar to inspect its files and diff.</source>
        <translation>在侧边栏中选择一个储藏以查看其文件和差异。</translation>
    </message>
    <message id="stash.diff">
        <source>Stash Diff</source>
        <translation>储藏差异</translation>
    </message>
    <message id="remote.title">
        <source>Remotes</source>
        <translation>远程仓库</translation>
    </message>
    <message id="remote.add">
        <source>Add Remote</source>
        <translation>添加远程仓库</translation>
    </message>
    <message id="remote.edit">
        <source>Edit Remote</source>
        <translation>编辑远程仓库</translation>
    </message>
    <message id="remote.delete">
        <source>Delete Remote</source>
        <translation>删除远程仓库</translation>
    </message>
    <message id="remote.refresh">
        <source>Refresh Remotes</source>
        <translation>刷新远程仓库</translation>
    </message>
    <message id="remote.name">
        <source>Remote Name</source>
        <translation>远程仓库名称</translation>
    </message>
    <message id="remote.use_fetch_url_for_push">
        <source>Use Fetch URL for Push</source>
        <translation>推送时使用获取 URL</translation>
    </message>
    <message id="remote.fetch">
        <source>Fetch Remote</source>
        <translation>获取远程仓库</translation>
    </message>
    <message id="remote.fetch_all">
        <source>Fetch All Remotes</source>
        <translation>获取所有远程仓库</translation>
    </message>
    <message id="remote.fetch_all_prune">
        <source>Fetch All and Prune</source>
        <translation>全部获取并清理</translation>
    </message>
    <message id="remote.more_actions">
        <source>More Remote Actions</source>
        <translation>更多远程仓库操作</translation>
    </message>
    <message id="remote.loading">
        <source>Loading remotes...</source>
        <translation>正在加载远程仓库...</translation>
    </message>
    <message id="remote.load_failed">
        <source>Unable to Load Remotes</source>
        <translation>无法加载远程仓库</translation>
    </message>
    <message id="remote.select">
        <source>Select a Remote</source>
        <translation>选择一个远程仓库</translation>
    </message>
    <message id="remote.select_description">
        <source>Choose a remote in the sidebar to inspect its URLs.</source>
        <translation>在侧边栏中选择一个远程仓库以查看其 URL。</translation>
    </message>
    <message id="sync.remote">
        <source>Remote</source>
        <translation>远程仓库</translation>
    </message>
    <message id="sync.all_remotes">
        <source>Fetch All Remotes</source>
        <translation>获取所有远程仓库</translation>
    </message>
    <message id="sync.fetch_url">
        <source>Fetch URL</source>
        <translation>获取 URL</translation>
    </message>
    <message id="sync.push_url">
        <source>Push URL</source>
        <translation>推送 URL</translation>
    </message>
    <message id="sync.prune">
        <source>Prune Deleted Remote Branches</source>
        <translation>清理已删除的远程分支</translation>
    </message>
    <message id="sync.fetch_tags">
        <source>Fetch Tags</source>
        <translation>获取标签</translation>
    </message>
    <message id="sync.remote_branch">
        <source>Remote Branch</source>
        <translation>远程分支</translation>
    </message>
    <message id="sync.pull_strategy">
        <source>Pull Strategy</source>
        <translation>拉取策略</translation>
    </message>
    <message id="sync.merge">
        <source>Merge</source>
        <translation>合并</translation>
    </message>
    <message id="sync.rebase">
        <source>Rebase</source>
        <translation>变基</translation>
    </message>
    <message id="sync.fast_forward_only">
        <source>Fast-forward Only</source>
        <translation>仅快进</translation>
    </message>
    <message id="sync.source_branch">
        <source>Source Branch</source>
        <translation>源分支</translation>
    </message>
    <message id="sync.destination_branch">
        <source>Destination Branch</source>
        <translation>目标分支</translation>
    </message>
    <message id="sync.set_upstream">
        <source>Set Upstream</source>
        <translation>设置上游</translation>
    </message>
    <message id="sync.push_tags">
        <source>Push Tags</source>
        <translation>推送标签</translation>
    </message>
    <message id="sync.force_with_lease">
        <source>Force with Lease</source>
        <translation>安全强制推送（Force with Lease）</translation>
    </message>
    <message id="sync.force_with_lease_warning">
        <source>This can replace remote history, but only if the remote ref still matches your last fetched state.</source>
        <translation>这可能会替换远程历史，但仅当远程引用仍与你上次获取的状态一致时才会执行。</translation>
    </message>
    <message id="sync.loading_configuration">
        <source>Loading remote configuration...</source>
        <translation>正在加载远程配置...</translation>
    </message>
    <message id="sync.no_remotes">
        <source>No Remotes</source>
        <translation>没有远程仓库</translation>
    </message>
    <message id="sync.no_remotes_description">
        <source>Add a remote before fetching, pulling or pushing.</source>
        <translation>获取、拉取或推送前，请先添加远程仓库。</translation>
    </message>
    <message id="sync.running">
        <source>Running...</source>
        <translation>正在运行...</translation>
    </message>
    <message id="sync.command_output">
        <source>Command Output</source>
        <translation>命令输出</translation>
    </message>
    <message id="sync.waiting_for_output">
        <source>Waiting for Git output...</source>
        <translation>正在等待 Git 输出...</translation>
    </message>
    <message id="sync.succeeded">
        <source>Operation Succeeded</source>
        <translation>操作成功</translation>
    </message>
    <message id="sync.failed">
        <source>Operation Failed</source>
        <translation>操作失败</translation>
    </message>
    <message id="sync.cancelled">
        <source>Operation Cancelled</source>
        <translation>操作已取消</translation>
    </message>
    <message id="fast_forward.title">
        <source>Fast Forward</source>
        <translation>快进</translation>
    </message>
    <message id="fast_forward.upstream">
        <source>Upstream Branch</source>
        <translation>上游分支</translation>
    </message>
    <message id="fast_forward.description">
        <source>Fetch the source branch and fast-forward when possible. Already synchronized or ahead branches need no update; diverged branches are refused. Local changes are never auto-stashed.</source>
        <translation>获取源分支，并在可能时快进。已同步或领先的分支无需更新；已分叉的分支会被拒绝。本地更改绝不会被自动储藏。</translation>
    </message>
    <message id="fast_forward.cancelled">
        <source>Fast Forward cancelled</source>
        <translation>快进已取消</translation>
    </message>
    <message id="fast_forward.failed">
        <source>Fast Forward failed</source>
        <translation>快进失败</translation>
    </message>
    <message id="ssh.directory_access">
        <source>SSH Directory Access</source>
        <translation>SSH 目录访问</translation>
    </message>
    <message id="ssh.authorize_directory">
        <source>Authorize SSH Directory…</source>
        <translation>授权 SSH 目录…</translation>
    </message>
    <message id="ssh.revoke_directory">
        <source>Revoke Access</source>
        <translation>撤销访问</translation>
    </message>
    <message id="ssh.directory_authorized">
        <source>Authorized for this session</source>
        <translation>已为本次会话授权</translation>
    </message>
    <message id="ssh.directory_access_expired">
        <source>Authorization expired — authorize again</source>
        <translation>授权已过期——请重新授权</translation>
    </message>
    <message id="ssh.directory_help">
        <source>A sandbox cannot read ~/.ssh unless you grant access. Choose your .ssh folder once; Corvane remembers the folder and does not copy private keys.</source>
        <translation>沙盒在你授予访问权限之前无法读取 ~/.ssh。请选择一次你的 .ssh 文件夹；Corvane 会记住该文件夹，且不会复制私钥。</translation>
    </message>
    <message id="ssh.directory_picker_message">
        <source>Select your ~/.ssh folder so Corvane can use SSH keys for fetch, pull, and push.</source>
        <translation>选择你的 ~/.ssh 文件夹，以便 Corvane 在获取、拉取和推送时使用 SSH 密钥。</translation>
    </message>
    <message id="ssh.authorized_path">
        <source>Authorized Path</source>
        <translation>已授权路径</translation>
    </message>
    <message id="askpass.username">
        <source>Username</source>
        <translation>用户名</translation>
    </message>
    <message id="askpass.credential">
        <source>Password or Passphrase</source>
        <translation>密码或密码短语</translation>
    </message>
    <message id="askpass.username_required">
        <source>Username Required</source>
        <translation>需要用户名</translation>
    </message>
    <message id="askpass.credential_required">
        <source>Credential Required</source>
        <translation>需要凭据</translation>
    </message>
    <message id="askpass.confirmation_required">
        <source>Authentication Confirmation</source>
        <translation>身份验证确认</translation>
    </message>
    <message id="askpass.security_note">
        <source>This response is sent only to the current Git operation and is not saved.</source>
        <translation>此回复仅发送给当前的 Git 操作，不会被保存。</translation>
    </message>
    <message id="clone.repository_url">
        <source>Repository URL</source>
        <translation>仓库 URL</translation>
    </message>
    <message id="clone.default_branch">
        <source>Default branch</source>
        <translation>默认分支</translation>
    </message>
    <message id="clone.branches_loading">
        <source>Loading remote branches…</source>
        <translation>正在加载远程分支…</translation>
    </message>
    <message id="clone.choose_branch">
        <source>Choose a remote branch</source>
        <translation>选择一个远程分支</translation>
    </message>
    <message id="clone.branches_unavailable">
        <source>Couldn’t load branches. Enter a branch or leave blank for the default.</source>
        <translation>无法加载分支。请输入分支名称，或留空以使用默认分支。</translation>
    </message>
    <message id="clone.branch_optional">
        <source>Branch (Optional)</source>
        <translation>分支（可选）</translation>
    </message>
    <message id="clone.shallow">
        <source>Shallow Clone</source>
        <translation>浅克隆</translation>
    </message>
    <message id="clone.recurse_submodules">
        <source>Initialize Submodules Recursively</source>
        <translation>递归初始化子模块</translation>
    </message>
    <message id="clone.choose_destination">
        <source>Choose Clone Destination</source>
        <translation>选择克隆位置</translation>
    </message>
    <message id="repository.tab.close">
        <source>Close Repository Tab</source>
        <translation>关闭仓库标签页</translation>
    </message>
    <message id="repository.tab.busy">
        <source>Wait for the Git operation to finish before closing this repository.</source>
        <translation>请等待 Git 操作完成后再关闭此仓库。</translation>
    </message>
    <message id="repository.tab.git_running">
        <source>Git Is Still Running</source>
        <translation>Git 仍在运行</translation>
    </message>
    <message id="repository.tab.close_when_finished">
        <source>Close When Finished</source>
        <translation>完成后关闭</translation>
    </message>
    <message id="repository.quit_when_finished">
        <source>Corvane quits once Git has finished. A commit, merge or rebase always runs to its end.</source>
        <translation>Git 完成后 Corvane 将退出。提交、合并或变基总会运行到结束。</translation>
    </message>
    <message id="menu.file">
        <source>File</source>
        <translation>文件</translation>
    </message>
    <message id="menu.help">
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message id="action.quit">
        <source>Quit</source>
        <translation>退出</translation>
    </message>
    <message id="repository.clone">
        <source>Clone Repository</source>
        <translation>克隆仓库</translation>
    </message>
    <message id="repository.clone_ellipsis">
        <source>Clone Repository...</source>
        <translation>克隆仓库...</translation>
    </message>
    <message id="repository.initialize">
        <source>Initialize Repository</source>
        <translation>初始化仓库</translation>
    </message>
    <message id="repository.initialize_ellipsis">
        <source>Initialize Repository...</source>
        <translation>初始化仓库...</translation>
    </message>
    <message id="repository.initial_branch">
        <source>Initial Branch</source>
        <translation>初始分支</translation>
    </message>
    <message id="repository.directory">
        <source>Directory</source>
        <translation>目录</translation>
    </message>
    <message id="repository.directory_path">
        <source>Directory Path</source>
        <translation>目录路径</translation>
    </message>
    <message id="repository.choose_initialization_directory">
        <source>Choose Directory to Initialize</source>
        <translation>选择要初始化的目录</translation>
    </message>
    <message id="repository.open_panel_title">
        <source>Open Git Repository</source>
        <translation>打开 Git 仓库</translation>
    </message>
    <message id="repository.open_to_begin">
        <source>Open a repository to begin</source>
        <translation>打开一个仓库以开始</translation>
    </message>
    <message id="repository.open_empty_title">
        <source>Open a Git Repository</source>
        <translation>打开 Git 仓库</translation>
    </message>
    <message id="repository.recent_title">
        <source>Recent Repositories</source>
        <translation>最近的仓库</translation>
    </message>
    <message id="repository.open_empty_description">
        <source>Choose a local working tree to inspect and commit changes.</source>
        <translation>选择一个本地工作区以查看并提交更改。</translation>
    </message>
    <message id="worktree.open_corvane">
        <source>Open in Corvane</source>
        <translation>在 Corvane 中打开</translation>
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
        <translation>现有分支</translation>
    </message>
    <message id="worktree.existing_hint">
        <source>Branches already checked out in another worktree are unavailable. Existing upstream settings stay unchanged.</source>
        <translation>已在其他工作树中检出的分支不可用。现有的上游设置保持不变。</translation>
    </message>
    <message id="worktree.track_remote">
        <source>Track the remote branch</source>
        <translation>跟踪远程分支</translation>
    </message>
    <message id="worktree.track_hint">
        <source>Select a remote-tracking start point to set upstream explicitly. This does not fetch.</source>
        <translation>选择一个远程跟踪起点以显式设置上游。此操作不会执行获取。</translation>
    </message>
    <message id="worktree.title">
        <source>Worktrees</source>
        <translation>工作树</translation>
    </message>
    <message id="worktree.create">
        <source>Create Worktree</source>
        <translation>创建工作树</translation>
    </message>
    <message id="worktree.remove">
        <source>Remove Worktree</source>
        <translation>移除工作树</translation>
    </message>
    <message id="worktree.path">
        <source>Worktree Path</source>
        <translation>工作树路径</translation>
    </message>
    <message id="worktree.detached">
        <source>Detached HEAD</source>
        <translation>分离的 HEAD</translation>
    </message>
    <message id="worktree.force_remove">
        <source>Force Remove</source>
        <translation>强制移除</translation>
    </message>
    <message id="worktree.force_remove_warning">
        <source>Force removal permanently discards uncommitted changes in this worktree. It cannot bypass protection for the main, locked, or open worktree.</source>
        <translation>强制移除会永久丢弃此工作树中未提交的更改。它无法绕过对主工作树、已锁定工作树或已打开工作树的保护。</translation>
    </message>
    <message id="submodule.title">
        <source>Submodules</source>
        <translation>子模块</translation>
    </message>
    <message id="submodule.add">
        <source>Add Submodule…</source>
        <translation>添加子模块…</translation>
    </message>
    <message id="submodule.remove">
        <source>Remove Submodule…</source>
        <translation>移除子模块…</translation>
    </message>
    <message id="submodule.details">
        <source>Commit Changes</source>
        <translation>提交变化</translation>
    </message>
    <message id="submodule.actions">
        <source>Submodule Actions</source>
        <translation>子模块操作</translation>
    </message>
    <message id="submodule.relative_path">
        <source>Unused path relative to this repository</source>
        <translation>相对于此仓库的未使用路径</translation>
    </message>
    <message id="submodule.optional_branch">
        <source>Tracking branch (optional)</source>
        <translation>跟踪分支（可选）</translation>
    </message>
    <message id="submodule.add_hint">
        <source>Git clones the repository and stages its gitlink and .gitmodules. Commit existing .gitmodules changes first. Failures may leave a partial clone; inspect it before retrying.</source>
        <translation>Git 会克隆该仓库并暂存其 gitlink 和 .gitmodules。请先提交现有的 .gitmodules 更改。失败可能会留下不完整的克隆；重试前请先检查。</translation>
    </message>
    <message id="submodule.update_remote">
        <source>Update to Remote Branch…</source>
        <translation>更新到远程分支…</translation>
    </message>
    <message id="submodule.update_remote_warning">
        <source>Fetch and update this submodule and nested submodules to their configured remote branches. This changes the checkout, usually to a detached HEAD; review and stage the parent gitlink afterward.</source>
        <translation>获取此子模块及其嵌套子模块，并将其更新到各自配置的远程分支。这会更改检出内容，通常会变为分离的 HEAD；之后请检查并暂存父仓库中的 gitlink。</translation>
    </message>
    <message id="submodule.not_initialized">
        <source>Update this submodule to create its checkout before opening it.</source>
        <translation>请先更新此子模块以创建其检出，然后再打开。</translation>
    </message>
    <message id="submodule.head_to_index">
        <source>HEAD → Index</source>
        <translation>HEAD → 索引</translation>
    </message>
    <message id="submodule.index_to_worktree">
        <source>Index → Checkout</source>
        <translation>索引 → 检出</translation>
    </message>
    <message id="submodule.remote_evidence">
        <source>Remote status uses local remote-tracking refs for the target commit. Fetch in the submodule to refresh them; this does not verify live server availability.</source>
        <translation>远程状态依据目标提交的本地远程跟踪引用。在子模块中执行获取以刷新它们；这不会验证服务器当前是否可用。</translation>
    </message>
    <message id="submodule.known_remote">
        <source>Target commit is reachable from a known remote-tracking ref.</source>
        <translation>目标提交可从已知的远程跟踪引用访问。</translation>
    </message>
    <message id="submodule.no_remote_refs">
        <source>No remote-tracking refs: publication status is unknown.</source>
        <translation>没有远程跟踪引用：发布状态未知。</translation>
    </message>
    <message id="submodule.remote_unavailable">
        <source>Publication status is unavailable until the checkout and target objects can be read.</source>
        <translation>在能够读取检出和目标对象之前，发布状态不可用。</translation>
    </message>
    <message id="submodule.local_changes">
        <source>Local changes, untracked or ignored files are present. Preserve them before removal.</source>
        <translation>存在本地更改、未跟踪或已忽略的文件。移除前请先保留它们。</translation>
    </message>
    <message id="submodule.objects_unavailable">
        <source>Commit Objects Unavailable</source>
        <translation>提交对象不可用</translation>
    </message>
    <message id="submodule.objects_hint">
        <source>Initialize/update the submodule, or fetch its missing commits in the child repository, then refresh. Object reads follow Git's partial-clone configuration.</source>
        <translation>请初始化/更新子模块，或在子仓库中获取缺失的提交，然后刷新。对象读取遵循 Git 的部分克隆配置。</translation>
    </message>
    <message id="submodule.no_commit_changes">
        <source>No Commit Changes</source>
        <translation>没有提交变化</translation>
    </message>
    <message id="submodule.commit_limit">
        <source>Commit list is limited; load more up to 1,000 commits.</source>
        <translation>提交列表有数量限制；最多可加载到 1,000 个提交。</translation>
    </message>
    <message id="submodule.removal_blocked">
        <source>Preserve local files and close open submodule tabs/windows before removing.</source>
        <translation>移除前请先保留本地文件，并关闭已打开的子模块标签页/窗口。</translation>
    </message>
    <message id="submodule.remove_warning">
        <source>Remove the checkout and stage the gitlink and .gitmodules changes. Git keeps repository data, including unpublished commits, in .git/modules. Local or ignored files block removal. Commit existing .gitmodules changes first. No force deletion is used.</source>
        <translation>移除检出，并暂存 gitlink 和 .gitmodules 的更改。Git 会将仓库数据（包括未发布的提交）保留在 .git/modules 中。本地文件或已忽略的文件会阻止移除。请先提交现有的 .gitmodules 更改。不会使用强制删除。</translation>
    </message>
    <message id="submodule.push_check">
        <source>Git checks referenced submodule commits before pushing and stops if they are missing from known submodule remotes. Push those commits from the child repository first; Corvane never pushes submodules automatically.</source>
        <translation>Git 会在推送前检查被引用的子模块提交，如果已知的子模块远程仓库中缺少这些提交，则会停止推送。请先从子仓库推送这些提交；Corvane 绝不会自动推送子模块。</translation>
    </message>
    <message id="submodule.empty">
        <source>No submodules</source>
        <translation>没有子模块</translation>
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
        <translation>有冲突</translation>
    </message>
    <message id="submodule.state.unavailable">
        <source>Unavailable</source>
        <translation>不可用</translation>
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
        <translation>Git LFS 已就绪</translation>
    </message>
    <message id="lfs.not_configured">
        <source>Git LFS is installed but not configured for this repository</source>
        <translation>已安装 Git LFS，但尚未为此仓库配置</translation>
    </message>
    <message id="lfs.no_pending_files">
        <source>No pending LFS files</source>
        <translation>没有待处理的 LFS 文件</translation>
    </message>
    <message id="lfs.fetch">
        <source>Fetch Objects</source>
        <translation>获取对象</translation>
    </message>
    <message id="lfs.pull">
        <source>Pull Objects</source>
        <translation>拉取对象</translation>
    </message>
    <message id="lfs.prune">
        <source>Prune Cache</source>
        <translation>清理缓存</translation>
    </message>
    <message id="library.quick_switch">
        <source>Repository Quick Switch…</source>
        <translation>仓库快速切换…</translation>
    </message>
    <message id="library.search">
        <source>Search repositories, paths or workspaces</source>
        <translation>搜索仓库、路径或工作空间</translation>
    </message>
    <message id="library.all">
        <source>All Repositories</source>
        <translation>所有仓库</translation>
    </message>
    <message id="library.pinned">
        <source>Pinned Repositories</source>
        <translation>已固定的仓库</translation>
    </message>
    <message id="library.new_workspace">
        <source>New Workspace…</source>
        <translation>新建工作空间…</translation>
    </message>
    <message id="library.rename_workspace">
        <source>Rename Workspace…</source>
        <translation>重命名工作空间…</translation>
    </message>
    <message id="library.delete_workspace">
        <source>Delete Workspace</source>
        <translation>删除工作空间</translation>
    </message>
    <message id="library.workspace_name">
        <source>Workspace name</source>
        <translation>工作空间名称</translation>
    </message>
    <message id="library.pin">
        <source>Pin Repository</source>
        <translation>固定仓库</translation>
    </message>
    <message id="library.unpin">
        <source>Unpin Repository</source>
        <translation>取消固定仓库</translation>
    </message>
    <message id="library.move">
        <source>Move to Workspace</source>
        <translation>移动到工作空间</translation>
    </message>
    <message id="library.ungrouped">
        <source>Ungrouped</source>
        <translation>未分组</translation>
    </message>
    <message id="library.remove">
        <source>Remove from Library</source>
        <translation>从仓库列表中移除</translation>
    </message>
    <message id="library.reauthorize">
        <source>Choose Folder to Restore Access…</source>
        <translation>选择文件夹以恢复访问…</translation>
    </message>
    <message id="library.actions">
        <source>Repository Actions</source>
        <translation>仓库操作</translation>
    </message>
    <message id="library.no_matches">
        <source>No Repositories Found</source>
        <translation>未找到仓库</translation>
    </message>
    <message id="library.empty_hint">
        <source>Open a repository or change the search and workspace filter.</source>
        <translation>打开一个仓库，或更改搜索和工作空间筛选条件。</translation>
    </message>
    <message id="library.open_window">
        <source>Open Window</source>
        <translation>打开窗口</translation>
    </message>
    <message id="library.unknown">
        <source>Status not yet observed</source>
        <translation>尚未观察到状态</translation>
    </message>
    <message id="library.cached_status">
        <source>Last observed status; closed repositories are not scanned.</source>
        <translation>上次观察到的状态；已关闭的仓库不会被扫描。</translation>
    </message>
    <message id="library.detached">
        <source>Detached HEAD</source>
        <translation>分离的 HEAD</translation>
    </message>
    <message id="library.help">
        <source>Use Ctrl+Alt+O for Repository Quick Switch. Search by repository, path or workspace; pin repositories and move them into workspaces from the row menu. Switching activates an existing window. Reopening restores navigation, history filters, selection and split positions. Status is the last observation from an open window; removing an entry or workspace never deletes a repository.</source>
        <translation>使用 Ctrl+Alt+O 打开仓库快速切换。可按仓库、路径或工作空间搜索；从行菜单中固定仓库或将其移入工作空间。切换会激活已有窗口。重新打开会恢复导航、历史过滤条件、选择和分栏位置。状态是来自已打开窗口的最近一次观察；移除条目或工作空间绝不会删除仓库。</translation>
    </message>
    <message id="sidebar.workspace">
        <source>Workspace</source>
        <translation>工作空间</translation>
    </message>
    <message id="sidebar.filter">
        <source>Filter</source>
        <translation>过滤</translation>
    </message>
    <message id="sidebar.clear_filter">
        <source>Clear Filter</source>
        <translation>清除过滤</translation>
    </message>
    <message id="sidebar.file_status">
        <source>File Status</source>
        <translation>文件状态</translation>
    </message>
    <message id="sidebar.history">
        <source>History</source>
        <translation>历史</translation>
    </message>
    <message id="sidebar.repository">
        <source>Repository</source>
        <translation>仓库</translation>
    </message>
    <message id="sidebar.upstream_gone">
        <source>gone</source>
        <translation>已消失</translation>
    </message>
    <message id="action.open">
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message id="action.open_repository">
        <source>Open Repository</source>
        <translation>打开仓库</translation>
    </message>
    <message id="action.open_repository_ellipsis">
        <source>Open Repository...</source>
        <translation>打开仓库...</translation>
    </message>
    <message id="action.open_recent">
        <source>Open Recent</source>
        <translation>打开最近使用</translation>
    </message>
    <message id="action.open_last_repository">
        <source>Open Last Repository</source>
        <translation>打开上次的仓库</translation>
    </message>
    <message id="action.new_window">
        <source>New Window</source>
        <translation>新建窗口</translation>
    </message>
    <message id="action.switch_repository">
        <source>Switch Repository</source>
        <translation>切换仓库</translation>
    </message>
    <message id="action.remove_recent_repository">
        <source>Remove from Recents</source>
        <translation>从最近使用中移除</translation>
    </message>
    <message id="action.refresh">
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message id="action.stage_selected_file">
        <source>Stage Selected File</source>
        <translation>暂存所选文件</translation>
    </message>
    <message id="action.unstage_selected_file">
        <source>Unstage Selected File</source>
        <translation>取消暂存所选文件</translation>
    </message>
    <message id="action.flat">
        <source>Flat</source>
        <translation>平铺</translation>
    </message>
    <message id="action.tree">
        <source>Tree</source>
        <translation>树形</translation>
    </message>
    <message id="action.stage_selected_hunk">
        <source>Stage Selected Hunk</source>
        <translation>暂存所选块</translation>
    </message>
    <message id="action.unstage_selected_hunk">
        <source>Unstage Selected Hunk</source>
        <translation>取消暂存所选块</translation>
    </message>
    <message id="action.stage_hunk">
        <source>Stage Hunk</source>
        <translation>暂存块</translation>
    </message>
    <message id="action.unstage_hunk">
        <source>Unstage Hunk</source>
        <translation>取消暂存块</translation>
    </message>
    <message id="action.previous_hunk">
        <source>Previous Hunk</source>
        <translation>上一个块</translation>
    </message>
    <message id="action.next_hunk">
        <source>Next Hunk</source>
        <translation>下一个块</translation>
    </message>
    <message id="action.commit">
        <source>Commit</source>
        <translation>提交</translation>
    </message>
    <message id="action.retry">
        <source>Retry</source>
        <translation>重试</translation>
    </message>
    <message id="action.allow">
        <source>Allow</source>
        <translation>允许</translation>
    </message>
    <message id="action.deny">
        <source>Deny</source>
        <translation>拒绝</translation>
    </message>
    <message id="action.ok">
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message id="action.cancel">
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message id="action.discard_hunk">
        <source>Discard Hunk</source>
        <translation>丢弃块</translation>
    </message>
    <message id="action.create">
        <source>Create</source>
        <translation>创建</translation>
    </message>
    <message id="action.rename">
        <source>Rename</source>
        <translation>重命名</translation>
    </message>
    <message id="action.save">
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message id="action.export">
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message id="action.fetch">
        <source>Fetch</source>
        <translation>获取</translation>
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
        <translation>克隆</translation>
    </message>
    <message id="action.initialize">
        <source>Initialize</source>
        <translation>初始化</translation>
    </message>
    <message id="action.choose">
        <source>Choose</source>
        <translation>选择</translation>
    </message>
    <message id="action.choose_ellipsis">
        <source>Choose...</source>
        <translation>选择...</translation>
    </message>
    <message id="action.close">
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message id="action.copy_path">
        <source>Copy Path</source>
        <translation>复制路径</translation>
    </message>
    <message id="action.open_in_finder">
        <source>Show in File Manager</source>
        <translation>在文件管理器中显示</translation>
    </message>
    <message id="action.open_in_terminal">
        <source>Open in Terminal</source>
        <translation>在终端中打开</translation>
    </message>
    <message id="action.feedback">
        <source>Feedback</source>
        <translation>反馈</translation>
    </message>
    <message id="action.settings">
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message id="action.undo">
        <source>Undo</source>
        <translation>撤销</translation>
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
        <translation>启动</translation>
    </message>
    <message id="action.repair_git_index">
        <source>Repair Index</source>
        <translation>修复索引</translation>
    </message>
    <message id="action.repair_git_index_ellipsis">
        <source>Repair Git Index…</source>
        <translation>修复 Git 索引…</translation>
    </message>
    <message id="action.restart_fsmonitor">
        <source>Restart FSMonitor</source>
        <translation>重启 FSMonitor</translation>
    </message>
    <message id="action.restart_fsmonitor_ellipsis">
        <source>Restart FSMonitor…</source>
        <translation>重启 FSMonitor…</translation>
    </message>
    <message id="dialog.repair_git_index.title">
        <source>Repair Git Index?</source>
        <translation>要修复 Git 索引吗？</translation>
    </message>
    <message id="dialog.repair_git_index.warning">
        <source>Rebuilds a confirmed corrupt index from HEAD and saves a separate backup of the original. Working-tree files stay intact; staged-but-uncommitted changes may be lost. Any existing index.lock blocks repair. Close other Git tools first; only remove a leftover lock manually after confirming its writer has stopped.</source>
        <translation>从 HEAD 重建已确认损坏的索引，并单独保存原索引的备份。工作区文件保持不变；已暂存但未提交的更改可能会丢失。任何现有的 index.lock 都会阻止修复。请先关闭其他 Git 工具；只有在确认写入进程已停止后，才可手动删除残留的锁文件。</translation>
    </message>
    <message id="dialog.restart_fsmonitor.title">
        <source>Restart FSMonitor?</source>
        <translation>要重启 FSMonitor 吗？</translation>
    </message>
    <message id="dialog.restart_fsmonitor.warning">
        <source>Asks Git to stop and restart its built-in fsmonitor daemon. Git manages its IPC files and locks. Use this when status is slow or Git reports fsmonitor IPC errors. Other Git tools sharing this repository may briefly re-scan until the daemon is watching again.</source>
        <translation>请求 Git 停止并重启其内置的 fsmonitor 守护进程。Git 会管理其 IPC 文件和锁。当状态读取缓慢或 Git 报告 fsmonitor IPC 错误时使用。共享此仓库的其他 Git 工具可能会短暂重新扫描，直到守护进程重新开始监视。</translation>
    </message>
    <message id="error.git">
        <source>Git Error</source>
        <translation>Git 错误</translation>
    </message>
    <message id="error.unknown">
        <source>Unknown error</source>
        <translation>未知错误</translation>
    </message>
    <message id="error.repository_not_open">
        <source>No repository is open.</source>
        <translation>没有打开的仓库。</translation>
    </message>
    <message id="state.locked">
        <source>Locked</source>
        <translation>已锁定</translation>
    </message>
    <message id="refresh.title">
        <source>Automatic Refresh</source>
        <translation>自动刷新</translation>
    </message>
    <message id="refresh.enabled">
        <source>Automatically refresh repositories</source>
        <translation>自动刷新仓库</translation>
    </message>
    <message id="refresh.help">
        <source>When paused, use Ctrl+R or F5 to refresh. Git operations still update their results.</source>
        <translation>暂停时，请使用 Ctrl+R 或 F5 刷新。Git 操作仍会更新其结果。</translation>
    </message>
    <message id="refresh.pause">
        <source>Pause Automatic Refresh</source>
        <translation>暂停自动刷新</translation>
    </message>
    <message id="refresh.resume">
        <source>Resume Automatic Refresh</source>
        <translation>恢复自动刷新</translation>
    </message>
    <message id="toolbar.branch">
        <source>Branch</source>
        <translation>分支</translation>
    </message>
    <message id="toolbar.finder">
        <source>File Manager</source>
        <translation>文件管理器</translation>
    </message>
    <message id="toolbar.terminal">
        <source>Terminal</source>
        <translation>终端</translation>
    </message>
    <message id="toolbar.log">
        <source>Log</source>
        <translation>日志</translation>
    </message>
    <message id="appearance.section">
        <source>Appearance</source>
        <translation>外观</translation>
    </message>
    <message id="appearance.follow_system">
        <source>System</source>
        <translation>跟随系统</translation>
    </message>
    <message id="appearance.light">
        <source>Light</source>
        <translation>浅色</translation>
    </message>
    <message id="appearance.dark">
        <source>Dark</source>
        <translation>深色</translation>
    </message>
    <message id="language.section">
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message id="language.system">
        <source>System</source>
        <translation>跟随系统</translation>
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
        <translation>更改语言后 Corvane 会重新启动，以便所有窗口都得到更新。</translation>
    </message>
    <message id="language.restart_failed">
        <source>Corvane couldn’t restart. The new language takes effect the next time you open Corvane.</source>
        <translation>Corvane 无法重新启动。新语言将在下次打开 Corvane 时生效。</translation>
    </message>
    <message id="feedback.send_email">
        <source>Send Email</source>
        <translation>发送电子邮件</translation>
    </message>
    <message id="feedback.copy_email_address">
        <source>Copy Email Address</source>
        <translation>复制电子邮件地址</translation>
    </message>
    <message id="help.parallel_recovery">
        <source>Create a Worktree from a remote branch menu or the Worktrees page. Choose a new branch with explicit upstream tracking, an available local branch, or detached HEAD. Open it in Corvane to keep the original workspace open; a sandboxed build may request folder authorization. Remove or switch an associated worktree before deleting its branch. Reflog shows HEAD or all visible reference events. Recover as New Branch preserves your current branch, index and files; it cannot recover expired objects or discarded uncommitted changes.</source>
        <translation>从远程分支菜单或“工作树”页面创建工作树。可选择带有显式上游跟踪的新分支、可用的本地分支或分离的 HEAD。在 Corvane 中打开它，可保持原工作空间处于打开状态；沙盒化的版本可能会请求文件夹授权。删除分支前，请先移除或切换与其关联的工作树。引用日志显示 HEAD 或所有可见引用的事件。“恢复为新分支”会保留你当前的分支、索引和文件；它无法恢复已过期的对象或已丢弃的未提交更改。</translation>
    </message>
    <message id="help.menu_title">
        <source>Corvane Help</source>
        <translation>Corvane 帮助</translation>
    </message>
    <message id="help.open_title">
        <source>Open a Repository</source>
        <translation>打开仓库</translation>
    </message>
    <message id="help.daily_title">
        <source>Daily Workflow</source>
        <translation>日常工作流程</translation>
    </message>
    <message id="help.daily_body">
        <source>Review File Status, stage files or hunks, write a commit message, then commit. Fetch, Pull, and Push are available from the toolbar and the Repository menu. Danger actions such as discard, hard reset, and force-with-lease ask for confirmation.</source>
        <translation>查看文件状态，暂存文件或块，编写提交说明，然后提交。获取、拉取和推送可从工具栏和“仓库”菜单中使用。丢弃、硬重置和安全强制推送等危险操作会请求确认。</translation>
    </message>
    <message id="help.updates_title">
        <source>Updates</source>
        <translation>更新</translation>
    </message>
    <message id="status.discarding_patch">
        <source>Discarding selected changes...</source>
        <translation>正在丢弃所选更改...</translation>
    </message>
    <message id="status.discarded_patch">
        <source>Discarded selected changes</source>
        <translation>已丢弃所选更改</translation>
    </message>
    <message id="status.patch_reading">
        <source>Reading Patch...</source>
        <translation>正在读取补丁...</translation>
    </message>
    <message id="status.patch_read_failed">
        <source>Unable to read Patch</source>
        <translation>无法读取补丁</translation>
    </message>
    <message id="status.patch_ready">
        <source>Patch is ready to apply</source>
        <translation>补丁已可应用</translation>
    </message>
    <message id="status.patch_check_cancelled">
        <source>Patch check cancelled</source>
        <translation>补丁检查已取消</translation>
    </message>
    <message id="status.patch_applying">
        <source>Applying Patch...</source>
        <translation>正在应用补丁...</translation>
    </message>
    <message id="status.patch_applied">
        <source>Patch applied</source>
        <translation>补丁已应用</translation>
    </message>
    <message id="status.patch_apply_failed">
        <source>Unable to apply Patch</source>
        <translation>无法应用补丁</translation>
    </message>
    <message id="status.patch_generating">
        <source>Generating Patch...</source>
        <translation>正在生成补丁...</translation>
    </message>
    <message id="status.patch_exporting">
        <source>Exporting Patch...</source>
        <translation>正在导出补丁...</translation>
    </message>
    <message id="status.patch_copied">
        <source>Patch copied</source>
        <translation>补丁已复制</translation>
    </message>
    <message id="status.patch_export_cancelled">
        <source>Patch export cancelled</source>
        <translation>补丁导出已取消</translation>
    </message>
    <message id="status.patch_export_failed">
        <source>Unable to export Patch</source>
        <translation>无法导出补丁</translation>
    </message>
    <message id="status.exporting_diagnostics">
        <source>Exporting diagnostics...</source>
        <translation>正在导出诊断信息...</translation>
    </message>
    <message id="status.diagnostics_exported">
        <source>Diagnostics exported</source>
        <translation>诊断信息已导出</translation>
    </message>
    <message id="status.diagnostics_export_failed">
        <source>Unable to export diagnostics</source>
        <translation>无法导出诊断信息</translation>
    </message>
    <message id="status.creating_worktree">
        <source>Creating worktree...</source>
        <translation>正在创建工作树...</translation>
    </message>
    <message id="status.worktree_created">
        <source>Worktree created</source>
        <translation>工作树已创建</translation>
    </message>
    <message id="status.removing_worktree">
        <source>Removing worktree...</source>
        <translation>正在移除工作树...</translation>
    </message>
    <message id="status.worktree_removed">
        <source>Worktree removed</source>
        <translation>工作树已移除</translation>
    </message>
    <message id="status.initializing_submodule">
        <source>Initializing submodule...</source>
        <translation>正在初始化子模块...</translation>
    </message>
    <message id="status.updating_submodule">
        <source>Updating submodule...</source>
        <translation>正在更新子模块...</translation>
    </message>
    <message id="status.syncing_submodule">
        <source>Syncing submodule...</source>
        <translation>正在同步子模块...</translation>
    </message>
    <message id="status.submodule_completed">
        <source>Submodule operation completed</source>
        <translation>子模块操作已完成</translation>
    </message>
    <message id="status.running_lfs">
        <source>Running Git LFS...</source>
        <translation>正在运行 Git LFS...</translation>
    </message>
    <message id="status.lfs_completed">
        <source>Git LFS operation completed</source>
        <translation>Git LFS 操作已完成</translation>
    </message>
    <message id="status.undoing">
        <source>Undoing...</source>
        <translation>正在撤销...</translation>
    </message>
    <message id="status.redoing">
        <source>Redoing...</source>
        <translation>正在重做...</translation>
    </message>
    <message id="status.undo_completed">
        <source>Undo completed</source>
        <translation>撤销完成</translation>
    </message>
    <message id="status.redo_completed">
        <source>Redo completed</source>
        <translation>重做完成</translation>
    </message>
    <message id="status.starting_interactive_rebase">
        <source>Starting interactive rebase...</source>
        <translation>正在开始交互式变基...</translation>
    </message>
    <message id="status.interactive_rebase_completed">
        <source>Interactive rebase completed</source>
        <translation>交互式变基已完成</translation>
    </message>
    <message id="status.cloning_repository">
        <source>Cloning repository...</source>
        <translation>正在克隆仓库...</translation>
    </message>
    <message id="status.clone_failed">
        <source>Clone failed</source>
        <translation>克隆失败</translation>
    </message>
    <message id="status.clone_cancelled">
        <source>Clone cancelled</source>
        <translation>克隆已取消</translation>
    </message>
    <message id="status.initializing_repository">
        <source>Initializing repository...</source>
        <translation>正在初始化仓库...</translation>
    </message>
    <message id="status.initialize_repository_failed">
        <source>Repository initialization failed</source>
        <translation>仓库初始化失败</translation>
    </message>
    <message id="status.commit_cancelled">
        <source>Commit cancelled</source>
        <translation>提交已取消</translation>
    </message>
    <message id="status.external_tool_failed">
        <source>External tool failed</source>
        <translation>外部工具运行失败</translation>
    </message>
    <message id="status.creating_stash">
        <source>Stashing changes...</source>
        <translation>正在储藏更改...</translation>
    </message>
    <message id="status.created_stash">
        <source>Changes stashed</source>
        <translation>更改已储藏</translation>
    </message>
    <message id="status.tag_delete_cancelled">
        <source>Tag deletion cancelled</source>
        <translation>标签删除已取消</translation>
    </message>
    <message id="status.tag_remote_cancelled">
        <source>Remote tag operation cancelled</source>
        <translation>远程标签操作已取消</translation>
    </message>
    <message id="status.repairing_git_index">
        <source>Repairing Git index…</source>
        <translation>正在修复 Git 索引…</translation>
    </message>
    <message id="status.git_index_rebuilt">
        <source>Git index rebuilt from HEAD</source>
        <translation>已从 HEAD 重建 Git 索引</translation>
    </message>
    <message id="status.git_index_lock_removed">
        <source>Removed stale index.lock</source>
        <translation>已删除过期的 index.lock</translation>
    </message>
    <message id="status.git_index_already_healthy">
        <source>Git index is healthy</source>
        <translation>Git 索引状态正常</translation>
    </message>
    <message id="status.git_index_repair_failed">
        <source>Git index repair failed</source>
        <translation>Git 索引修复失败</translation>
    </message>
    <message id="status.restarting_fsmonitor">
        <source>Restarting FSMonitor…</source>
        <translation>正在重启 FSMonitor…</translation>
    </message>
    <message id="status.fsmonitor_restarted">
        <source>FSMonitor daemon restarted</source>
        <translation>FSMonitor 守护进程已重启</translation>
    </message>
    <message id="status.fsmonitor_not_enabled">
        <source>FSMonitor is not enabled for this repository</source>
        <translation>此仓库未启用 FSMonitor</translation>
    </message>
    <message id="status.fsmonitor_restart_failed">
        <source>FSMonitor restart failed</source>
        <translation>FSMonitor 重启失败</translation>
    </message>
    <message id="status.fsmonitor_degraded">
        <source>FSMonitor unavailable; using a full status scan</source>
        <translation>FSMonitor 不可用；正在完整扫描状态</translation>
    </message>
    <message id="status.opening_repository">
        <source>Opening repository...</source>
        <translation>正在打开仓库...</translation>
    </message>
    <message id="status.unable_to_open_repository">
        <source>Unable to open repository</source>
        <translation>无法打开仓库</translation>
    </message>
    <message id="status.repository_authorization_required">
        <source>Authorize this folder again with Open Repository to restore access.</source>
        <translation>请通过“打开仓库”重新授权此文件夹以恢复访问。</translation>
    </message>
    <message id="status.refreshing">
        <source>Refreshing...</source>
        <translation>正在刷新...</translation>
    </message>
    <message id="status.refresh_failed">
        <source>Refresh failed</source>
        <translation>刷新失败</translation>
    </message>
    <message id="status.staging_selected_hunk">
        <source>Staging selected hunk...</source>
        <translation>正在暂存所选块...</translation>
    </message>
    <message id="status.unstaging_selected_hunk">
        <source>Unstaging selected hunk...</source>
        <translation>正在取消暂存所选块...</translation>
    </message>
    <message id="status.committing">
        <source>Committing...</source>
        <translation>正在提交...</translation>
    </message>
    <message id="status.commit_failed">
        <source>Commit failed</source>
        <translation>提交失败</translation>
    </message>
    <message id="status.git_operation_failed">
        <source>Git operation failed</source>
        <translation>Git 操作失败</translation>
    </message>
    <message id="status.working_tree_clean">
        <source>Working tree clean</source>
        <translation>工作区干净</translation>
    </message>
    <message id="status.branch_delete_cancelled">
        <source>Branch delete cancelled</source>
        <translation>分支删除已取消</translation>
    </message>
    <message id="git_runtime.checking">
        <source>Checking Git...</source>
        <translation>正在检查 Git...</translation>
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
        <translation>如何安装 Git</translation>
    </message>
    <message id="git_runtime.executable">
        <source>Git Executable</source>
        <translation>Git 可执行文件</translation>
    </message>
    <message id="git_runtime.command_line_tools">
        <source>System Git</source>
        <translation>系统 Git</translation>
    </message>
    <message id="git_runtime.xcode">
        <source>System Git (/usr/bin/git)</source>
        <translation>系统 Git（/usr/bin/git）</translation>
    </message>
    <message id="git_runtime.choose_executable">
        <source>Choose Git Executable</source>
        <translation>选择 Git 可执行文件</translation>
    </message>
    <message id="git_runtime.not_executable">
        <source>The selected file is not executable.</source>
        <translation>所选文件不可执行。</translation>
    </message>
    <message id="git_runtime.resolved_path">
        <source>Resolved Path</source>
        <translation>解析后的路径</translation>
    </message>
    <message id="git_runtime.version">
        <source>Version</source>
        <translation>版本</translation>
    </message>
    <message id="git_runtime.code_signature">
        <source>Executable Check</source>
        <translation>可执行文件检查</translation>
    </message>
    <message id="git_runtime.signature_valid">
        <source>Valid</source>
        <translation>有效</translation>
    </message>
    <message id="git_runtime.signature_unsigned">
        <source>Unsigned</source>
        <translation>未签名</translation>
    </message>
    <message id="git_runtime.signing_identifier">
        <source>Signing Identifier</source>
        <translation>签名标识符</translation>
    </message>
    <message id="git_runtime.team_identifier">
        <source>Team Identifier</source>
        <translation>团队标识符</translation>
    </message>
    <message id="git_runtime.active">
        <source>Active Git Executable</source>
        <translation>当前使用的 Git 可执行文件</translation>
    </message>
    <message id="git_runtime.executable_checked">
        <source>Regular file with an execute bit; git --version answered</source>
        <translation>带执行权限的普通文件；git --version 已应答</translation>
    </message>
    <message id="git_runtime.package">
        <source>Package</source>
        <translation>软件包</translation>
    </message>
    <message id="git_runtime.busy">
        <source>Wait for the Git work in open repositories to finish before changing Git.</source>
        <translation>请等待已打开仓库中的 Git 操作完成后再更换 Git。</translation>
    </message>
    <message id="update.check">
        <source>Check for Updates…</source>
        <translation>检查更新…</translation>
    </message>
    <message id="update.title">
        <source>Software Updates</source>
        <translation>软件更新</translation>
    </message>
    <message id="update.automatic_checks">
        <source>Automatically check for updates</source>
        <translation>自动检查更新</translation>
    </message>
    <message id="update.automatic_checks_future">
        <source>Automatically check for updates in the future</source>
        <translation>以后自动检查更新</translation>
    </message>
    <message id="update.restart_hint">
        <source>When enabled, Corvane checks at each launch and periodically. You choose whether to install; restarting waits for active Git write operations.</source>
        <translation>启用后，Corvane 会在每次启动时及定期检查更新。是否安装由你决定；重新启动会等待正在进行的 Git 写入操作完成。</translation>
    </message>
    <message id="update.configuration_unavailable">
        <source>No update feed is configured. Corvane is updated through your system's packages.</source>
        <translation>未配置更新源。Corvane 通过系统软件包进行更新。</translation>
    </message>
    <message id="update.available">
        <source>Corvane %@ is available.</source>
        <translation>Corvane %@ 已可用。</translation>
    </message>
    <message id="update.up_to_date">
        <source>Corvane is up to date.</source>
        <translation>Corvane 已是最新版本。</translation>
    </message>
    <message id="update.open_download_page">
        <source>Open Download Page</source>
        <translation>打开下载页面</translation>
    </message>
    <message id="update.signature_refused">
        <source>The update feed's signature does not verify with the configured signing key. Nothing was downloaded or installed.</source>
        <translation>更新源的签名无法通过所配置的签名密钥验证。未下载或安装任何内容。</translation>
    </message>
    <message id="update.feed_unreadable">
        <source>The update feed could not be read: %@</source>
        <translation>无法读取更新源：%@</translation>
    </message>
    <message id="update.feed_timed_out">
        <source>The update feed could not be read: the server did not answer in time.</source>
        <translation>无法读取更新源：服务器未及时响应。</translation>
    </message>
    <message id="update.feed_malformed">
        <source>The update feed does not name a version and an https download page, so it was not used.</source>
        <translation>更新源未指明版本和 https 下载页面，因此未被使用。</translation>
    </message>
    <message id="update.feed_address_refused">
        <source>The update feed's address must begin with https:// or file://.</source>
        <translation>更新源的地址必须以 https:// 或 file:// 开头。</translation>
    </message>
    <message id="update.signing_key_invalid">
        <source>The update signing key in the settings is not a base64 Ed25519 public key, so updates are off.</source>
        <translation>设置中的更新签名密钥不是 base64 编码的 Ed25519 公钥，因此更新已关闭。</translation>
    </message>
    <message id="diagnostics.export">
        <source>Export Diagnostics</source>
        <translation>导出诊断信息</translation>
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
        <translation>应用、Linux 和 Git 版本</translation>
    </message>
    <message id="diagnostics.status_counts">
        <source>Repository state counts</source>
        <translation>仓库状态计数</translation>
    </message>
    <message id="diagnostics.command_metrics">
        <source>Command type, duration, exit code, and byte counts</source>
        <translation>命令类型、耗时、退出码和字节数</translation>
    </message>
    <message id="diagnostics.cache_usage">
        <source>Cache usage and configured budget</source>
        <translation>缓存使用量和配置的预算</translation>
    </message>
    <message id="diagnostics.repository_paths">
        <source>Repository and file paths</source>
        <translation>仓库和文件路径</translation>
    </message>
    <message id="diagnostics.remote_urls">
        <source>Remote URLs and credentials</source>
        <translation>远程 URL 和凭据</translation>
    </message>
    <message id="diagnostics.commit_messages">
        <source>Commit messages and branch names</source>
        <translation>提交说明和分支名称</translation>
    </message>
    <message id="diagnostics.diff_contents">
        <source>Diff and file contents</source>
        <translation>差异和文件内容</translation>
    </message>
    <message id="diagnostics.command_output">
        <source>Command text, stdout, and stderr</source>
        <translation>命令文本、标准输出和标准错误</translation>
    </message>
    <message id="diagnostics.include_sensitive_command_details">
        <source>Include unredacted Git commands, stdout, and stderr</source>
        <translation>包含未脱敏的 Git 命令、标准输出和标准错误</translation>
    </message>
    <message id="diagnostics.sensitive_content_warning">
        <source>May contain repository paths, remote URLs, branch names, commit messages, and credentials. Review the report before sharing.</source>
        <translation>可能包含仓库路径、远程 URL、分支名称、提交说明和凭据。分享前请检查报告。</translation>
    </message>
    <message id="external.editor">
        <source>External Editor</source>
        <translation>外部编辑器</translation>
    </message>
    <message id="external.diff_tool">
        <source>External Diff Tool</source>
        <translation>外部差异工具</translation>
    </message>
    <message id="external.merge_tool">
        <source>External Merge Tool</source>
        <translation>外部合并工具</translation>
    </message>
    <message id="external.open_editor">
        <source>Open in External Editor</source>
        <translation>在外部编辑器中打开</translation>
    </message>
    <message id="external.open_diff">
        <source>Open External Diff Tool</source>
        <translation>打开外部差异工具</translation>
    </message>
    <message id="external.open_merge">
        <source>Open External Merge Tool</source>
        <translation>打开外部合并工具</translation>
    </message>
    <message id="external.application">
        <source>Application</source>
        <translation>应用程序</translation>
    </message>
    <message id="external.executable">
        <source>Executable</source>
        <translation>可执行文件</translation>
    </message>
    <message id="external.arguments">
        <source>Arguments (one per line)</source>
        <translation>参数（每行一个）</translation>
    </message>
    <message id="external.system_editor">
        <source>System Text Editor</source>
        <translation>系统文本编辑器</translation>
    </message>
    <message id="external.custom">
        <source>Custom</source>
        <translation>自定义</translation>
    </message>
    <message id="command_palette.title">
        <source>Command Palette</source>
        <translation>命令面板</translation>
    </message>
    <message id="command_palette.search">
        <source>Search commands, branches, tags, stashes, and worktrees</source>
        <translation>搜索命令、分支、标签、储藏和工作树</translation>
    </message>
    <message id="command_palette.no_results">
        <source>No Matching Commands</source>
        <translation>没有匹配的命令</translation>
    </message>
    <message id="command_palette.no_results_description">
        <source>Try a command name, repository, branch, tag, stash, or worktree.</source>
        <translation>请尝试输入命令名称、仓库、分支、标签、储藏或工作树。</translation>
    </message>
    <message id="command_palette.category.navigation">
        <source>Navigation</source>
        <translation>导航</translation>
    </message>
    <message id="command_palette.category.maintenance">
        <source>Maintenance</source>
        <translation>维护</translation>
    </message>
    <message id="command_palette.disabled.repository_required">
        <source>Open a repository first</source>
        <translation>请先打开一个仓库</translation>
    </message>
    <message id="command_palette.disabled.operation_in_progress">
        <source>A repository operation is in progress</source>
        <translation>仓库操作正在进行中</translation>
    </message>
    <message id="command_palette.disabled.unavailable_in_context">
        <source>Not available in the current context</source>
        <translation>在当前上下文中不可用</translation>
    </message>
    <message id="command_palette.disabled.git_unavailable">
        <source>Git is unavailable</source>
        <translation>Git 不可用</translation>
    </message>
    <message id="command_palette.disabled.current_repository">
        <source>Current repository</source>
        <translation>当前仓库</translation>
    </message>
    <message id="command_palette.disabled.current_branch">
        <source>Current branch</source>
        <translation>当前分支</translation>
    </message>
    <message id="command_palette.disabled.current_worktree">
        <source>Current worktree</source>
        <translation>当前工作树</translation>
    </message>
    <message id="command_log.title">
        <source>Command Log</source>
        <translation>命令日志</translation>
    </message>
    <message id="command_log.refresh">
        <source>Refresh Command Log</source>
        <translation>刷新命令日志</translation>
    </message>
    <message id="command_log.clear">
        <source>Clean</source>
        <translation>清理</translation>
    </message>
    <message id="command_log.copy">
        <source>Copy Redacted Command and Output</source>
        <translation>复制已脱敏的命令和输出</translation>
    </message>
    <message id="command_log.loading">
        <source>Loading command log...</source>
        <translation>正在加载命令日志...</translation>
    </message>
    <message id="command_log.unavailable">
        <source>Command Log Unavailable</source>
        <translation>命令日志不可用</translation>
    </message>
    <message id="command_log.empty">
        <source>No Commands</source>
        <translation>没有命令</translation>
    </message>
    <message id="command_log.empty_description">
        <source>Git commands run for this repository will appear here.</source>
        <translation>为此仓库运行的 Git 命令将显示在这里。</translation>
    </message>
    <message id="command_log.select">
        <source>Select a Command</source>
        <translation>选择一条命令</translation>
    </message>
    <message id="command_log.select_description">
        <source>Choose a command to inspect its redacted output.</source>
        <translation>选择一条命令以查看其脱敏后的输出。</translation>
    </message>
    <message id="command_log.command">
        <source>Command</source>
        <translation>命令</translation>
    </message>
    <message id="command_log.stdout">
        <source>Standard Output</source>
        <translation>标准输出</translation>
    </message>
    <message id="command_log.stderr">
        <source>Standard Error</source>
        <translation>标准错误</translation>
    </message>
    <message id="command_log.succeeded">
        <source>Succeeded</source>
        <translation>成功</translation>
    </message>
    <message id="command_log.failed">
        <source>Failed</source>
        <translation>失败</translation>
    </message>
    <message id="command_log.cancelled">
        <source>Cancelled</source>
        <translation>已取消</translation>
    </message>
    <message id="command_log.timed_out">
        <source>Timed Out</source>
        <translation>已超时</translation>
    </message>
    <message id="command_log.truncated">
        <source>Output Truncated</source>
        <translation>输出已截断</translation>
    </message>
    <message id="image_preview.zoom_in">
        <source>Zoom In</source>
        <translation>放大</translation>
    </message>
    <message id="image_preview.zoom_out">
        <source>Zoom Out</source>
        <translation>缩小</translation>
    </message>
    <message id="image_preview.fit">
        <source>Fit to Window</source>
        <translation>适合窗口</translation>
    </message>
    <message id="image_preview.size">
        <source>100% Preview Size</source>
        <translation>100% 预览大小</translation>
    </message>
    <message id="image_preview.navigation_hint">
        <source>Ctrl+scroll to zoom. Scroll or drag to pan. Double-click to fit the image.</source>
        <translation>按住 Ctrl 滚动以缩放。滚动或拖动以平移。双击以适合图像大小。</translation>
    </message>
    <message id="file_preview.deferred">
        <source>This file is not loaded automatically. Click Preview to load the complete file.</source>
        <translation>此文件不会自动加载。点击“预览”以加载完整文件。</translation>
    </message>
    <message id="file_preview.over_limit">
        <source>This file exceeds the automatic preview limit. Click Preview to load the complete file.</source>
        <translation>此文件超过自动预览的上限。点击“预览”以加载完整文件。</translation>
    </message>
    <message id="file_preview.zoom">
        <source>Zoom</source>
        <translation>缩放</translation>
    </message>
    <message id="file_preview.extract">
        <source>Extract…</source>
        <translation>解压…</translation>
    </message>
    <message id="file_preview.extract_destination">
        <source>Choose a location for a new folder containing the extracted files.</source>
        <translation>为包含解压文件的新文件夹选择位置。</translation>
    </message>
    <message id="file_preview.reveal">
        <source>Show in File Manager</source>
        <translation>在文件管理器中显示</translation>
    </message>
    <message id="file_preview.open_default">
        <source>Open with Default Application</source>
        <translation>使用默认应用程序打开</translation>
    </message>
    <message id="pdf_preview.pages">
        <source>PDF Pages</source>
        <translation>PDF 页面</translation>
    </message>
    <message id="pdf_preview.navigation_hint">
        <source>Scroll vertically to read all pages. Use Ctrl+scroll or the buttons to zoom.</source>
        <translation>垂直滚动以阅读所有页面。按住 Ctrl 滚动或使用按钮进行缩放。</translation>
    </message>
    <message id="pdf_preview.missing">
        <source>No PDF in this revision</source>
        <translation>此修订中没有 PDF</translation>
    </message>
    <message id="pdf_preview.load_failed">
        <source>Unable to preview PDF</source>
        <translation>无法预览 PDF</translation>
    </message>
    <message id="pdf_preview.locked">
        <source>Password-protected PDF</source>
        <translation>受密码保护的 PDF</translation>
    </message>
    <message id="pdf_preview.too_large">
        <source>Incomplete PDF</source>
        <translation>不完整的 PDF</translation>
    </message>
    <message id="pdf_preview.too_large_description">
        <source>A partial PDF cannot be displayed. Reload the complete file using Preview.</source>
        <translation>无法显示不完整的 PDF。请使用“预览”重新加载完整文件。</translation>
    </message>
    <message id="file_inspection.history">
        <source>File History</source>
        <translation>文件历史</translation>
    </message>
    <message id="file_inspection.blame">
        <source>Blame</source>
        <translation>追溯</translation>
    </message>
    <message id="file_inspection.content">
        <source>Content</source>
        <translation>内容</translation>
    </message>
    <message id="file_inspection.working_tree">
        <source>Working Tree</source>
        <translation>工作区</translation>
    </message>
    <message id="file_inspection.include_local_changes">
        <source>Include Local Changes</source>
        <translation>包括本地更改</translation>
    </message>
    <message id="file_inspection.follow">
        <source>Includes history before renames</source>
        <translation>包含重命名之前的历史</translation>
    </message>
    <message id="file_inspection.incomplete">
        <source>History is incomplete</source>
        <translation>历史不完整</translation>
    </message>
    <message id="file_inspection.waiting_paths">
        <source>Waiting for rename paths to load the diff</source>
        <translation>正在等待重命名路径以加载差异</translation>
    </message>
    <message id="file_inspection.uncommitted">
        <source>Uncommitted</source>
        <translation>未提交</translation>
    </message>
    <message id="file_inspection.locally_deleted">
        <source>Locally Deleted</source>
        <translation>已在本地删除</translation>
    </message>
    <message id="file_inspection.truncated">
        <source>Blame is limited to 50,000 lines and 16 MiB of Git output.</source>
        <translation>追溯最多显示 50,000 行和 16 MiB 的 Git 输出。</translation>
    </message>
    <message id="file_inspection.binary">
        <source>Blame is unavailable for binary files.</source>
        <translation>二进制文件无法追溯。</translation>
    </message>
    <message id="file_inspection.empty">
        <source>No history for this path at the selected revision.</source>
        <translation>在所选修订中，此路径没有历史。</translation>
    </message>
    <message id="file_inspection.commit">
        <source>View Commit</source>
        <translation>查看提交</translation>
    </message>
    <message id="file_inspection.line">
        <source>Line</source>
        <translation>行</translation>
    </message>
    <message id="file_finder.title">
        <source>Find Repository File…</source>
        <translation>查找仓库文件…</translation>
    </message>
    <message id="file_finder.toolbar">
        <source>Find File</source>
        <translation>查找文件</translation>
    </message>
    <message id="file_finder.search">
        <source>Search file names or paths</source>
        <translation>搜索文件名或路径</translation>
    </message>
    <message id="file_finder.scope">
        <source>Tracked files in the Index. New files may have no history. Submodule contents are excluded.</source>
        <translation>索引中的已跟踪文件。新文件可能没有历史。不包括子模块的内容。</translation>
    </message>
    <message id="file_finder.bare_scope">
        <source>Files in HEAD. Submodule contents are excluded.</source>
        <translation>HEAD 中的文件。不包括子模块的内容。</translation>
    </message>
    <message id="file_finder.limited">
        <source>Top 200 matches. Refine your search.</source>
        <translation>仅显示前 200 个匹配项。请细化搜索条件。</translation>
    </message>
    <message id="file_finder.loading">
        <source>Searching repository files…</source>
        <translation>正在搜索仓库文件…</translation>
    </message>
    <message id="file_finder.failed">
        <source>Unable to Search Files</source>
        <translation>无法搜索文件</translation>
    </message>
    <message id="file_finder.empty">
        <source>No Matching Files</source>
        <translation>没有匹配的文件</translation>
    </message>
    <message id="file_finder.empty_hint">
        <source>Try a file name or part of a path. Untracked files are excluded.</source>
        <translation>请尝试输入文件名或部分路径。不包括未跟踪的文件。</translation>
    </message>
    <message id="line_history.title">
        <source>Line History</source>
        <translation>行历史</translation>
    </message>
    <message id="line_history.selection_hint">
        <source>Select continuous lines in a committed snapshot. Turn off Include Local Changes first.</source>
        <translation>请在已提交的快照中选择连续的行。请先关闭“包括本地更改”。</translation>
    </message>
    <message id="line_history.patch_hint">
        <source>Git’s patch for the selected line range</source>
        <translation>Git 为所选行范围生成的补丁</translation>
    </message>
    <message id="line_history.range">
        <source>%1$@ · %2$u–%3$u</source>
        <translation>%1$@ · %2$u–%3$u</translation>
    </message>
    <message id="diff.discard_preview_confirm_one">
        <source>Discard 1 Line Change</source>
        <translation>丢弃 1 处行更改</translation>
    </message>
    <message id="confirmation.repository_changed">
        <source>The repository changed while this question was open. Confirm again if this is still what you want.</source>
        <translation>此问题打开期间仓库已更改。如果仍要执行，请再次确认。</translation>
    </message>
    <message id="feature.not_built">
        <source>This feature is not built yet.</source>
        <translation>此功能尚未构建。</translation>
    </message>
    <message id="file_discard.menu">
        <source>Discard Files…</source>
        <translation>丢弃文件…</translation>
    </message>
    <message id="action.stage_selection">
        <source>Stage Selection</source>
        <translation>暂存所选内容</translation>
    </message>
    <message id="action.discard_selection">
        <source>Discard Selection</source>
        <translation>丢弃所选内容</translation>
    </message>
    <message id="action.discard_selected_files_one">
        <source>Discard %ld Selected File</source>
        <translation>丢弃 %ld 个所选文件</translation>
    </message>
    <message id="action.discard_selected_lines_one">
        <source>Discard %ld Selected Line</source>
        <translation>丢弃 %ld 个所选行</translation>
    </message>
    <message id="action.stage_selected_lines_one">
        <source>Stage %ld Selected Line</source>
        <translation>暂存 %ld 个所选行</translation>
    </message>
    <message id="action.unstage_selected_lines_one">
        <source>Unstage %ld Selected Line</source>
        <translation>取消暂存 %ld 个所选行</translation>
    </message>
    <message id="command_log.count_one">
        <source>%ld command</source>
        <translation>%ld 条命令</translation>
    </message>
    <message id="conflict.count_one">
        <source>%ld unresolved conflict</source>
        <translation>%ld 个未解决的冲突</translation>
    </message>
    <message id="diff.selected_lines_one">
        <source>%ld line</source>
        <translation>%ld 行</translation>
    </message>
    <message id="discard.tracked_action_one">
        <source>Discard Changes in %ld Tracked File</source>
        <translation>丢弃 %ld 个已跟踪文件中的更改</translation>
    </message>
    <message id="discard.untracked_action_one">
        <source>Delete %ld Untracked File</source>
        <translation>删除 %ld 个未跟踪文件</translation>
    </message>
    <message id="history.changed_files_one">
        <source>%ld changed file</source>
        <translation>%ld 个已更改文件</translation>
    </message>
    <message id="history.expand_merge_one">
        <source>Expand Merged Branch (%ld hidden commit)</source>
        <translation>展开合并的分支（%ld 个隐藏的提交）</translation>
    </message>
    <message id="history.loaded_commits_one">
        <source>%ld commit loaded</source>
        <translation>已加载 %ld 个提交</translation>
    </message>
    <message id="patch.affected_files_one">
        <source>%ld affected file</source>
        <translation>%ld 个受影响的文件</translation>
    </message>
    <message id="submodule.unpublished_one">
        <source>%llu target commit is not reachable from known remote-tracking refs.</source>
        <translation>%llu 个目标提交无法从已知的远程跟踪引用访问。</translation>
    </message>
    <message id="status.deleted_untracked_one">
        <source>Deleted %ld untracked file</source>
        <translation>已删除 %ld 个未跟踪文件</translation>
    </message>
    <message id="status.deleting_untracked_one">
        <source>Deleting %ld untracked file...</source>
        <translation>正在删除 %ld 个未跟踪文件...</translation>
    </message>
    <message id="status.discarded_tracked_one">
        <source>Discarded changes in %ld tracked file</source>
        <translation>已丢弃 %ld 个已跟踪文件中的更改</translation>
    </message>
    <message id="status.discarding_tracked_one">
        <source>Discarding changes in %ld tracked file...</source>
        <translation>正在丢弃 %ld 个已跟踪文件中的更改...</translation>
    </message>
    <message id="status.loaded_reflog_one">
        <source>Loaded %ld reflog entry</source>
        <translation>已加载 %ld 条引用日志</translation>
    </message>
    <message id="status.loaded_submodules_one">
        <source>Loaded %ld submodule</source>
        <translation>已加载 %ld 个子模块</translation>
    </message>
    <message id="status.loaded_worktrees_one">
        <source>Loaded %ld worktree</source>
        <translation>已加载 %ld 个工作树</translation>
    </message>
    <message id="status.staged_files_one">
        <source>Staged %ld file</source>
        <translation>已暂存 %ld 个文件</translation>
    </message>
    <message id="status.staged_lines_one">
        <source>Staged %ld line</source>
        <translation>已暂存 %ld 行</translation>
    </message>
    <message id="status.staging_files_one">
        <source>Staging %ld file...</source>
        <translation>正在暂存 %ld 个文件...</translation>
    </message>
    <message id="status.staging_lines_one">
        <source>Staging %ld selected line...</source>
        <translation>正在暂存 %ld 个所选行...</translation>
    </message>
    <message id="status.unstaged_files_one">
        <source>Unstaged %ld file</source>
        <translation>已取消暂存 %ld 个文件</translation>
    </message>
    <message id="status.unstaged_lines_one">
        <source>Unstaged %ld line</source>
        <translation>已取消暂存 %ld 行</translation>
    </message>
    <message id="status.unstaging_files_one">
        <source>Unstaging %ld file...</source>
        <translation>正在取消暂存 %ld 个文件...</translation>
    </message>
    <message id="status.unstaging_lines_one">
        <source>Unstaging %ld selected line...</source>
        <translation>正在取消暂存 %ld 个所选行...</translation>
    </message>
    <message id="file_discard.selection_one">
        <source>%ld file selected · %ld untracked</source>
        <translation>已选择 %ld 个文件 · %ld 个未跟踪</translation>
    </message>
    <message id="discard.message_tracked_one">
        <source>%1$ld tracked file will be restored. %2$ld untracked files can be permanently deleted. These actions cannot be undone by Corvane.</source>
        <translation>将恢复 %1$ld 个已跟踪文件。可永久删除 %2$ld 个未跟踪文件。Corvane 无法撤销这些操作。</translation>
    </message>
    <message id="discard.message_untracked_one">
        <source>%1$ld tracked files will be restored. %2$ld untracked file can be permanently deleted. These actions cannot be undone by Corvane.</source>
        <translation>将恢复 %1$ld 个已跟踪文件。可永久删除 %2$ld 个未跟踪文件。Corvane 无法撤销这些操作。</translation>
    </message>
    <message id="discard.message_both_one">
        <source>%1$ld tracked file will be restored. %2$ld untracked file can be permanently deleted. These actions cannot be undone by Corvane.</source>
        <translation>将恢复 %1$ld 个已跟踪文件。可永久删除 %2$ld 个未跟踪文件。Corvane 无法撤销这些操作。</translation>
    </message>
    <message id="diff.discard_preview_summary_added_one">
        <source>Remove %d added line · Restore %d deleted lines</source>
        <translation>移除 %d 个新增行 · 恢复 %d 个删除行</translation>
    </message>
    <message id="diff.discard_preview_summary_deleted_one">
        <source>Remove %d added lines · Restore %d deleted line</source>
        <translation>移除 %d 个新增行 · 恢复 %d 个删除行</translation>
    </message>
    <message id="diff.discard_preview_summary_both_one">
        <source>Remove %d added line · Restore %d deleted line</source>
        <translation>移除 %d 个新增行 · 恢复 %d 个删除行</translation>
    </message>
    <message id="patch.already_applied">
        <source>This patch is already applied: its changes are in the files.</source>
        <translation>此补丁已应用：其更改已在文件中。</translation>
    </message>
    <message id="patch.file_does_not_apply">
        <source>The changes for %@ do not match the file as it is now.</source>
        <translation>%@ 的更改与该文件的当前内容不匹配。</translation>
    </message>
    <message id="patch.does_not_apply">
        <source>The patch does not match the files as they are now.</source>
        <translation>补丁与文件的当前内容不匹配。</translation>
    </message>
    <message id="diff.binary_title">
        <source>Binary File</source>
        <translation>二进制文件</translation>
    </message>
    <message id="diff.binary_sizes">
        <source>Old size: %1$@ · New size: %2$@</source>
        <translation>旧大小：%1$@ · 新大小：%2$@</translation>
    </message>
    <message id="diff.binary_absent">
        <source>none</source>
        <translation>无</translation>
    </message>
    <message id="conflict.editor.keep_file">
        <source>Keep File</source>
        <translation>保留文件</translation>
    </message>
    <message id="conflict.editor.delete_file">
        <source>Delete File</source>
        <translation>删除文件</translation>
    </message>
    <message id="conflict.editor.deleted_modified">
        <source>One side deleted this file and the other side changed it. Keep the changed file or delete it.</source>
        <translation>一方删除了此文件，另一方修改了它。请保留修改后的文件或将其删除。</translation>
    </message>
    <message id="conflict.editor.added_one_side">
        <source>Only one side has this file. Keep it or delete it.</source>
        <translation>只有一方有此文件。请保留或删除它。</translation>
    </message>
    <message id="conflict.editor.both_deleted">
        <source>Both sides deleted this file. Delete it to resolve the conflict.</source>
        <translation>双方都删除了此文件。删除它即可解决冲突。</translation>
    </message>
    <message id="relative_date.now">
        <source>now</source>
        <translation>刚刚</translation>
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
        <translation>1 秒后</translation>
    </message>
    <message id="relative_date.in_seconds">
        <source>in %ld seconds</source>
        <translation>%ld 秒后</translation>
    </message>
    <message id="relative_date.minutes_ago_one">
        <source>1 minute ago</source>
        <translation>1 分钟前</translation>
    </message>
    <message id="relative_date.minutes_ago">
        <source>%ld minutes ago</source>
        <translation>%ld 分钟前</translation>
    </message>
    <message id="relative_date.in_minutes_one">
        <source>in 1 minute</source>
        <translation>1 分钟后</translation>
    </message>
    <message id="relative_date.in_minutes">
        <source>in %ld minutes</source>
        <translation>%ld 分钟后</translation>
    </message>
    <message id="relative_date.hours_ago_one">
        <source>1 hour ago</source>
        <translation>1 小时前</translation>
    </message>
    <message id="relative_date.hours_ago">
        <source>%ld hours ago</source>
        <translation>%ld 小时前</translation>
    </message>
    <message id="relative_date.in_hours_one">
        <source>in 1 hour</source>
        <translation>1 小时后</translation>
    </message>
    <message id="relative_date.in_hours">
        <source>in %ld hours</source>
        <translation>%ld 小时后</translation>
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
        <translation>%ld 天后</translation>
    </message>
    <message id="relative_date.last_week">
        <source>last week</source>
        <translation>上周</translation>
    </message>
    <message id="relative_date.weeks_ago">
        <source>%ld weeks ago</source>
        <translation>%ld 周前</translation>
    </message>
    <message id="relative_date.next_week">
        <source>next week</source>
        <translation>下周</translation>
    </message>
    <message id="relative_date.in_weeks">
        <source>in %ld weeks</source>
        <translation>%ld 周后</translation>
    </message>
    <message id="relative_date.last_month">
        <source>last month</source>
        <translation>上个月</translation>
    </message>
    <message id="relative_date.months_ago">
        <source>%ld months ago</source>
        <translation>%ld 个月前</translation>
    </message>
    <message id="relative_date.next_month">
        <source>next month</source>
        <translation>下个月</translation>
    </message>
    <message id="relative_date.in_months">
        <source>in %ld months</source>
        <translation>%ld 个月后</translation>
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
        <translation>%ld 年后</translation>
    </message>
    <message id="history.reset_hard_overwrites">
        <source>%ld tracked files have changes that this reset overwrites.</source>
        <translation>此重置将覆盖 %ld 个已跟踪文件中的更改。</translation>
    </message>
    <message id="history.reset_hard_overwrites_one">
        <source>%ld tracked file has changes that this reset overwrites.</source>
        <translation>此重置将覆盖 %ld 个已跟踪文件中的更改。</translation>
    </message>
    <message id="rebase.too_many_commits">
        <source>This plan has %ld commits. Corvane rebases at most 500 commits at a time; choose a newer base commit.</source>
        <translation>此计划包含 %ld 个提交。Corvane 一次最多变基 500 个提交，请选择较新的基准提交。</translation>
    </message>
    <message id="sync.askpass_missing">
        <source>Corvane could not find its credential helper, corvane-askpass, beside the program, so Git could not ask for a user name, password or passphrase. Reinstall Corvane, or let a credential helper or SSH agent of your own answer Git.</source>
        <translation>Corvane 在程序旁找不到它的凭据助手 corvane-askpass，因此 Git 无法询问用户名、密码或口令。请重新安装 Corvane，或让你自己的凭据助手或 SSH 代理来回答 Git。</translation>
    </message>
    <message id="file_discard.submodule_title">
        <source>Submodules Are Not Discarded Here</source>
        <translation>此处不会丢弃子模块</translation>
    </message>
    <message id="file_discard.submodule_message">
        <source>A submodule’s changes are not thrown away with the files. Open the submodule to discard its own files, or update it to the commit this repository records.</source>
        <translation>子模块的更改不会随文件一起丢弃。请打开子模块来丢弃它自己的文件，或将它更新到此仓库记录的提交。</translation>
    </message>
    <message id="file_discard.submodule_row">
        <source>Submodule, not discarded here</source>
        <translation>子模块，不在此处丢弃</translation>
    </message>
    <message id="line_history.working_tree_hint">
        <source>A blame of the working tree has no line history. To follow lines, open the file’s blame from a commit in History.</source>
        <translation>工作树的追溯没有行历史。要跟踪各行，请在“历史”中从某个提交打开该文件的追溯。</translation>
    </message>
    <message id="core.not_a_repository">
        <source>The selected folder is not a Git repository</source>
        <translation>所选文件夹不是 Git 仓库</translation>
    </message>
    <message id="core.unable_to_start_git">
        <source>Unable to start Git: %@</source>
        <translation>无法启动 Git：%@</translation>
    </message>
    <message id="core.command_timed_out">
        <source>Git command timed out after %@ ms: %@</source>
        <translation>Git 命令在 %@ 毫秒后超时：%@</translation>
    </message>
    <message id="core.command_cancelled">
        <source>Git command was cancelled: %@</source>
        <translation>Git 命令已取消：%@</translation>
    </message>
    <message id="core.malformed_status">
        <source>Git returned malformed status data: %@</source>
        <translation>Git 返回了格式错误的状态数据：%@</translation>
    </message>
    <message id="core.malformed_diff">
        <source>Git returned malformed diff data: %@</source>
        <translation>Git 返回了格式错误的差异数据：%@</translation>
    </message>
    <message id="core.malformed_history">
        <source>Git returned malformed history data: %@</source>
        <translation>Git 返回了格式错误的历史数据：%@</translation>
    </message>
    <message id="core.invalid_operation">
        <source>Invalid in-progress operation: %@</source>
        <translation>进行中的操作无效：%@</translation>
    </message>
    <message id="core.invalid_sync">
        <source>Invalid sync operation: %@</source>
        <translation>同步操作无效：%@</translation>
    </message>
    <message id="core.invalid_patch">
        <source>Patch data is invalid: %@</source>
        <translation>补丁数据无效：%@</translation>
    </message>
    <message id="core.patch_check_failed">
        <source>Patch check failed: %@</source>
        <translation>补丁检查失败：%@</translation>
    </message>
    <message id="core.invalid_conflict">
        <source>Conflict data is invalid: %@</source>
        <translation>冲突数据无效：%@</translation>
    </message>
    <message id="core.invalid_ignore">
        <source>Invalid ignore rule: %@</source>
        <translation>忽略规则无效：%@</translation>
    </message>
    <message id="core.index_corrupt">
        <source>The Git index is corrupt: %@</source>
        <translation>Git 索引已损坏：%@</translation>
    </message>
    <message id="core.index_locked">
        <source>The Git index is locked by another process</source>
        <translation>Git 索引已被另一个进程锁定</translation>
    </message>
    <message id="core.index_locked_at">
        <source>The Git index is locked by another process: %@ exists. If no Git program is running for this repository (&quot;pgrep -a git&quot; lists them), delete that file and try again</source>
        <translation>Git 索引已被另一个进程锁定：%@ 存在。如果没有 Git 程序在为此仓库运行（“pgrep -a git”会列出它们），请删除该文件后重试</translation>
    </message>
    <message id="core.nothing_to_stash">
        <source>There are no local changes to stash</source>
        <translation>没有可储藏的本地更改</translation>
    </message>
    <message id="core.sync_already_running">
        <source>Another sync operation is already running</source>
        <translation>另一个同步操作正在运行</translation>
    </message>
    <message id="core.sync_not_active">
        <source>The sync operation is no longer active</source>
        <translation>该同步操作已不再进行</translation>
    </message>
    <message id="core.empty_patch">
        <source>The selected diff hunk does not contain a patch</source>
        <translation>所选差异块不包含补丁</translation>
    </message>
    <message id="core.stale_patch">
        <source>The selected diff hunk is stale; refresh the diff and try again</source>
        <translation>所选差异块已过时；请刷新差异后重试</translation>
    </message>
    <message id="core.patch_too_large">
        <source>Patch exceeds the %@-byte limit</source>
        <translation>补丁超过了 %@ 字节的上限</translation>
    </message>
    <message id="core.conflict_too_large">
        <source>The conflict result exceeds the %@-byte editor limit</source>
        <translation>冲突结果超过了编辑器 %@ 字节的上限</translation>
    </message>
    <message id="core.stale_conflict_result">
        <source>The conflict result changed after the editor opened; reload and try again</source>
        <translation>编辑器打开后冲突结果已更改；请重新加载后重试</translation>
    </message>
    <message id="core.fsmonitor_unavailable">
        <source>Git fsmonitor daemon IPC is unavailable</source>
        <translation>无法与 Git fsmonitor 守护进程通信</translation>
    </message>
    <message id="core.path_unrepresentable">
        <source>The repository path cannot be represented on this platform</source>
        <translation>此平台无法表示该仓库路径</translation>
    </message>
    <message id="core.stale_ignore_preview">
        <source>The ignore preview changed or expired; prepare it again</source>
        <translation>忽略预览已更改或过期；请重新准备</translation>
    </message>
    <message id="core.commit_message_required">
        <source>A commit message is required</source>
        <translation>需要填写提交信息</translation>
    </message>
    <message id="core.revision_missing">
        <source>The revision &quot;%@&quot; does not exist in this repository.</source>
        <translation>此仓库中不存在修订版本“%@”。</translation>
    </message>
    <message id="core.submodule_discard">
        <source>Git returned malformed diff data: File discard is unavailable for submodules</source>
        <translation>子模块不能随文件一起丢弃：请打开子模块来丢弃它自己的文件。</translation>
    </message>
    <message id="core.no_local_branch">
        <source>There is no local branch named %@; nothing was stashed or switched.</source>
        <translation>没有名为 %@ 的本地分支；没有储藏或切换任何内容。</translation>
    </message>
    <message id="core.resolve_conflicts_first">
        <source>resolve all conflicts before continuing</source>
        <translation>请先解决所有冲突再继续</translation>
    </message>
    <message id="core.no_operation_in_progress">
        <source>there is no in-progress operation</source>
        <translation>没有进行中的操作</translation>
    </message>
    <message id="core.merge_without_commit">
        <source>cannot merge or rebase without a commit on HEAD</source>
        <translation>HEAD 上没有提交时无法合并或变基</translation>
    </message>
    <message id="core.worktree_removes_itself">
        <source>the current worktree cannot remove itself</source>
        <translation>当前工作树不能移除自身</translation>
    </message>
    <message id="core.worktree_locked">
        <source>unlock the selected worktree before removing it</source>
        <translation>请先解锁所选工作树再移除它</translation>
    </message>
    <message id="core.email_malformed">
        <source>user.email must look like an email address</source>
        <translation>user.email 必须是电子邮件地址的形式</translation>
    </message>
    <message id="core.accept_both_text_only">
        <source>Accept Both is available only for regular text files</source>
        <translation>“接受双方”只适用于普通文本文件</translation>
    </message>
    <message id="core.clone_depth">
        <source>clone depth must be greater than zero</source>
        <translation>克隆深度必须大于零</translation>
    </message>
    <message id="core.clone_destination_absolute">
        <source>clone destination must be an absolute path</source>
        <translation>克隆目标必须是绝对路径</translation>
    </message>
    <message id="core.clone_destination_directory">
        <source>clone destination must be a directory</source>
        <translation>克隆目标必须是文件夹</translation>
    </message>
    <message id="core.clone_destination_empty">
        <source>clone destination must be empty</source>
        <translation>克隆目标必须为空</translation>
    </message>
    <message id="core.repository_destination_absolute">
        <source>repository destination must be an absolute path</source>
        <translation>仓库目标必须是绝对路径</translation>
    </message>
    <message id="core.repository_destination_directory">
        <source>repository destination must be a directory</source>
        <translation>仓库目标必须是文件夹</translation>
    </message>
    <message id="core.repository_destination_parent">
        <source>repository destination parent does not exist</source>
        <translation>仓库目标的上级文件夹不存在</translation>
    </message>
    <message id="core.fetch_remote_and_all">
        <source>fetch cannot combine a selected remote with all remotes</source>
        <translation>获取不能同时选择一个远程仓库和所有远程仓库</translation>
    </message>
    <message id="core.fetch_needs_remote">
        <source>fetch requires a remote unless all remotes is selected</source>
        <translation>未选择所有远程仓库时，获取需要一个远程仓库</translation>
    </message>
    <message id="core.remote_not_configured">
        <source>remote %@ is not configured</source>
        <translation>远程仓库 %@ 未配置</translation>
    </message>
    <message id="core.remote_already_configured">
        <source>remote %@ is already configured</source>
        <translation>远程仓库 %@ 已配置</translation>
    </message>
    <message id="core.remote_changed">
        <source>remote %@ changed; refresh the remote list and try again</source>
        <translation>远程仓库 %@ 已更改；请刷新远程仓库列表后重试</translation>
    </message>
    <message id="core.remote_url_blank">
        <source>remote %@ URL cannot be empty or contain surrounding whitespace</source>
        <translation>远程仓库的 %@ URL 不能为空，也不能在首尾包含空白</translation>
    </message>
    <message id="core.invalid_remote_name">
        <source>invalid remote name %@</source>
        <translation>远程仓库名称无效：%@</translation>
    </message>
    <message id="core.select_tracking_branch">
        <source>select a remote-tracking branch to track</source>
        <translation>请选择要跟踪的远程跟踪分支</translation>
    </message>
    <message id="core.submodule_changed">
        <source>the selected submodule changed; refresh and try again</source>
        <translation>所选子模块已更改；请刷新后重试</translation>
    </message>
    <message id="core.ignore_needs_working_tree">
        <source>Ignore requires a working tree</source>
        <translation>忽略文件需要工作树</translation>
    </message>
    <message id="core.path_outside_working_tree">
        <source>The path %@ is not inside the working tree.</source>
        <translation>路径 %@ 不在工作树中。</translation>
    </message>
    <message id="core.file_history_needs_path">
        <source>A file history needs the path of a file or folder.</source>
        <translation>文件历史需要一个文件或文件夹的路径。</translation>
    </message>
    <message id="core.invalid_revision">
        <source>invalid revision %@</source>
        <translation>修订版本无效：%@</translation>
    </message>
    <message id="core.unknown_reference">
        <source>unknown reference %@</source>
        <translation>未知的引用：%@</translation>
    </message>
    <message id="core.commit_gone">
        <source>commit no longer exists</source>
        <translation>该提交已不存在</translation>
    </message>
    <message id="terminal.start_failed_title">
        <source>Couldn’t Open a Terminal</source>
        <translation>无法打开终端</translation>
    </message>
    <message id="terminal.start_failed">
        <source>Corvane could not start a terminal. It tried %@ from $TERMINAL, then x-terminal-emulator. Set TERMINAL to the terminal program you use.</source>
        <translation>Corvane 无法启动终端。它先尝试了 $TERMINAL 中的 %@，然后尝试了 x-terminal-emulator。请将 TERMINAL 设为你使用的终端程序。</translation>
    </message>
    <message id="terminal.not_found">
        <source>Corvane could not start a terminal: $TERMINAL is not set, and x-terminal-emulator could not be started. Set TERMINAL to the terminal program you use, or install a terminal that provides x-terminal-emulator.</source>
        <translation>Corvane 无法启动终端：未设置 $TERMINAL，且无法启动 x-terminal-emulator。请将 TERMINAL 设为你使用的终端程序，或安装一个提供 x-terminal-emulator 的终端。</translation>
    </message>
    <message id="language.restart_failed_title">
        <source>Couldn’t Restart Corvane</source>
        <translation>无法重新启动 Corvane</translation>
    </message>
    <message id="patch.read_failed_title">
        <source>Couldn’t Read the Patch</source>
        <translation>无法读取补丁</translation>
    </message>
    <message id="submodule.not_initialized_title">
        <source>Submodule Not Initialized</source>
        <translation>子模块未初始化</translation>
    </message>
    <message id="git_runtime.not_usable_title">
        <source>Git Program Not Usable</source>
        <translation>Git 程序不可用</translation>
    </message>
    <message id="external_tool.no_editor">
        <source>No editor is set, and the desktop has no program for plain text files. Choose an editor in the External Tools settings.</source>
        <translation>未设置编辑器，桌面也没有用于纯文本文件的程序。请在外部工具设置中选择一个编辑器。</translation>
    </message>
    <message id="external_tool.open_settings">
        <source>Open External Tools Settings</source>
        <translation>打开外部工具设置</translation>
    </message>
    <message id="external_tool.gits_tool_command">
        <source>Git runs the tool “%1$@” of your own Git settings: %2$@</source>
        <translation>Git 将运行您自己的 Git 设置中的工具“%1$@”：%2$@</translation>
    </message>
    <message id="external_tool.gits_tool">
        <source>Git runs the tool “%@” of your own Git settings.</source>
        <translation>Git 将运行您自己的 Git 设置中的工具“%@”。</translation>
    </message>
    <message id="external_tool.gits_command">
        <source>Git runs this command: %@</source>
        <translation>Git 将运行此命令：%@</translation>
    </message>
    <message id="external_tool.gits_tool_unset">
        <source>Your own Git settings choose no tool: Git runs the first tool it knows that is installed.</source>
        <translation>您自己的 Git 设置未选择工具：Git 将运行它所知道且已安装的第一个工具。</translation>
    </message>
    <message id="external_tool.no_diff_tool">
        <source>Git found no installed diff tool that it can start. Choose a diff tool in the External Tools settings.</source>
        <translation>Git 没有找到可以启动的已安装差异工具。请在外部工具设置中选择一个差异工具。</translation>
    </message>
    <message id="external_tool.no_merge_tool">
        <source>Git found no installed merge tool that it can start. Choose a merge tool in the External Tools settings.</source>
        <translation>Git 没有找到可以启动的已安装合并工具。请在外部工具设置中选择一个合并工具。</translation>
    </message>
    <message id="external_tool.backups_left">
        <source>The merge tool did not finish, and Git left these backup files in the work tree: %@</source>
        <translation>合并工具未完成，Git 在工作区中留下了这些备份文件：%@</translation>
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
        <translation>用法：%@ [选项] [文件夹]

打开文件夹中的 Git 仓库；未指定时，打开上次会话的窗口。

选项：
  -h, --help                                 显示此帮助并退出。
  --version                                  显示版本并退出。

启动开关，也可通过同名的环境变量设置（CORVANE_SCREENSHOT_MODE=1）：
  -CORVANE_REPOSITORY_PATH 路径              打开该路径的仓库，而不是文件夹。
  -CORVANE_SCREENSHOT_MODE                   以截图模式启动，不恢复已保存的窗口。
  -CORVANE_SCREENSHOT_OPEN_SYNC              在截图模式下打开同步对话框。
  -CORVANE_SCREENSHOT_CAPTURE_REQUEST 文件   在截图模式下请求截图的文件。
  -CORVANE_SCREENSHOT_DISPLAY_ID 编号        在截图模式下要截取的显示器。

截图场景：
  -CORVANE_SCREENSHOT_FILE_INSPECTION blame  打开文件的追溯（其他值：其历史）。
  -CORVANE_SCREENSHOT_REPOSITORY_LIBRARY     打开仓库快速切换。

也接受 Qt 自身的选项，例如 -platform 和 -style。</translation>
    </message>
    <message id="launch.unknown_option">
        <source>%1$@: unknown option %2$@. Run “%1$@ --help” to see the options.</source>
        <translation>%1$@：未知选项 %2$@。运行“%1$@ --help”查看选项。</translation>
    </message>
    <message id="launch.missing_value">
        <source>%1$@: the option %2$@ needs a value after it. Run “%1$@ --help” to see the options.</source>
        <translation>%1$@：选项 %2$@ 后面需要一个值。运行“%1$@ --help”查看选项。</translation>
    </message>
    <message id="launch.extra_argument">
        <source>%1$@: only one folder can be opened at launch, so %2$@ is one too many. Run “%1$@ --help” to see the options.</source>
        <translation>%1$@：启动时只能打开一个文件夹，%2$@ 多余。运行“%1$@ --help”查看选项。</translation>
    </message>
    <message id="help.version">
        <source>Version %@</source>
        <translation>版本 %@</translation>
    </message>
    <message id="desktop.generic_name">
        <source>Git Client</source>
        <translation>Git 客户端</translation>
    </message>
    <message id="desktop.comment">
        <source>Work with local Git repositories</source>
        <translation>使用本地 Git 仓库</translation>
    </message>
    <message id="desktop.keywords">
        <source>git;version control;repository;commit;diff;branch;merge;</source>
        <translation>git;版本控制;仓库;提交;差异;分支;合并;</translation>
    </message>
    <message id="metainfo.description_intro">
        <source>Corvane is a desktop Git client for Linux. It shows the status of a working tree and stages whole files, hunks or single lines, commits, and shows diffs, the history with its commit graph, blame and the history of a file or of a range of lines.</source>
        <translation>Corvane 是适用于 Linux 的桌面 Git 客户端。它显示工作区的状态，可暂存整个文件、代码块或单独的行，进行提交，并显示差异、带有提交图的历史、追溯以及文件或行范围的历史。</translation>
    </message>
    <message id="metainfo.description_more">
        <source>Branches, tags, remotes with fetch, pull and push, stashes, worktrees, submodules, Git LFS, conflicts, merge, rebase and undo are handled in the same window. All repository work is done by the git installed on the system, and every command it runs is listed in a command log.</source>
        <translation>分支、标签、远程仓库（获取、拉取和推送）、储藏、工作树、子模块、Git LFS、冲突、合并、变基和撤销都在同一窗口中处理。所有仓库操作均由系统中安装的 git 完成，运行的每条命令都会列在命令日志中。</translation>
    </message>
    <message id="byte_count.bytes">
        <source>%@ bytes</source>
        <translation>%@ 字节</translation>
    </message>
    <message id="byte_count.byte">
        <source>%@ byte</source>
        <translation>%@ 字节</translation>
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
        <translation>仅显示前 %1$@（共 %2$@）</translation>
    </message>
    <message id="diff.partial_hunk">
        <source>Only the first part of this hunk was read, so it cannot be staged or discarded here. Stage or discard the whole file instead.</source>
        <translation>此块只读取了开头部分，因此无法在此暂存或丢弃。请改为暂存或丢弃整个文件。</translation>
    </message>
    <message id="diff.conflicted_title">
        <source>File in Conflict</source>
        <translation>文件存在冲突</translation>
    </message>
    <message id="diff.conflicted_description">
        <source>%@ has unresolved conflicts. Resolve them on the Conflicts page.</source>
        <translation>%@ 有未解决的冲突。请在“冲突”页面中解决。</translation>
    </message>
    <message id="file_preview.missing">
        <source>No file in this revision</source>
        <translation>此修订中没有此文件</translation>
    </message>
    <message id="action.stage_selected_files_none">
        <source>Stage Selected Files</source>
        <translation>暂存所选文件</translation>
    </message>
    <message id="action.unstage_selected_files_none">
        <source>Unstage Selected Files</source>
        <translation>取消暂存所选文件</translation>
    </message>
    <message id="action.discard_selected_files_none">
        <source>Discard Selected Files</source>
        <translation>丢弃所选文件</translation>
    </message>
    <message id="discard.message_tracked_only">
        <source>%ld tracked files will be restored. This cannot be undone by Corvane.</source>
        <translation>将恢复 %ld 个已跟踪文件。Corvane 无法撤销此操作。</translation>
    </message>
    <message id="discard.message_tracked_only_one">
        <source>%ld tracked file will be restored. This cannot be undone by Corvane.</source>
        <translation>将恢复 %ld 个已跟踪文件。Corvane 无法撤销此操作。</translation>
    </message>
    <message id="discard.message_untracked_only">
        <source>%ld untracked files can be permanently deleted. This cannot be undone by Corvane.</source>
        <translation>可永久删除 %ld 个未跟踪文件。Corvane 无法撤销此操作。</translation>
    </message>
    <message id="discard.message_untracked_only_one">
        <source>%ld untracked file can be permanently deleted. This cannot be undone by Corvane.</source>
        <translation>可永久删除 %ld 个未跟踪文件。Corvane 无法撤销此操作。</translation>
    </message>
    <message id="status.submodule_discard_unavailable">
        <source>A submodule's changes belong to the submodule's own repository: open the submodule to discard them.</source>
        <translation>子模块的更改属于子模块自己的仓库：请打开该子模块来丢弃这些更改。</translation>
    </message>
    <message id="diagnostics.export_refused">
        <source>Diagnostics Not Exported</source>
        <translation>未导出诊断信息</translation>
    </message>
    <message id="diagnostics.export_exists">
        <source>“%@” already exists and is not a diagnostics report that Corvane wrote, so it was left as it is. Choose another name or folder.</source>
        <translation>“%@”已存在，且不是 Corvane 写入的诊断报告，因此未作更改。请选择其他名称或文件夹。</translation>
    </message>
    <message id="diagnostics.export_inside_report">
        <source>“%@” is inside an earlier diagnostics report. Choose a folder outside it.</source>
        <translation>“%@”位于先前的诊断报告中。请选择其外部的文件夹。</translation>
    </message>
    <message id="diagnostics.export_missing_folder">
        <source>The folder “%@” does not exist. Choose another folder.</source>
        <translation>文件夹“%@”不存在。请选择其他文件夹。</translation>
    </message>
    <message id="diagnostics.export_write_failed">
        <source>The report could not be written to “%1$@”: %2$@</source>
        <translation>无法将报告写入“%1$@”：%2$@</translation>
    </message>
    <message id="diagnostics.replace_report">
        <source>“%@” is an earlier diagnostics report. Replace it?</source>
        <translation>“%@”是先前的诊断报告。要替换它吗？</translation>
    </message>
    <message id="action.replace">
        <source>Replace</source>
        <translation>替换</translation>
    </message>
</context>
</TS>
