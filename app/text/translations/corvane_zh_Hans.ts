<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="action.ok">
        <source>OK</source>
        <translation>好</translation>
    </message>
    <message id="action.refresh">
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message id="action.stage_selected_file">
        <source>Stage Selected File</source>
        <translation>暂存所选文件</translation>
    </message>
    <message id="action.stage_selected_files">
        <source>Stage %ld Selected Files</source>
        <translation>暂存 %ld 个所选文件</translation>
    </message>
    <message id="action.unstage_selected_file">
        <source>Unstage Selected File</source>
        <translation>取消暂存所选文件</translation>
    </message>
    <message id="action.unstage_selected_files">
        <source>Unstage %ld Selected Files</source>
        <translation>取消暂存 %ld 个所选文件</translation>
    </message>
    <message id="change.added">
        <source>Added</source>
        <translation>已添加</translation>
    </message>
    <message id="change.conflict">
        <source>Conflict</source>
        <translation>冲突</translation>
    </message>
    <message id="change.copied">
        <source>Copied</source>
        <translation>已复制</translation>
    </message>
    <message id="change.deleted">
        <source>Deleted</source>
        <translation>已删除</translation>
    </message>
    <message id="change.modified">
        <source>Modified</source>
        <translation>已修改</translation>
    </message>
    <message id="change.renamed">
        <source>Renamed</source>
        <translation>已重命名</translation>
    </message>
    <message id="change.type_changed">
        <source>Type changed</source>
        <translation>类型已更改</translation>
    </message>
    <message id="changes.filtered_count">
        <source>%1$ld of %2$ld</source>
        <translation>%1$ld / %2$ld</translation>
    </message>
    <message id="changes.no_matches">
        <source>No matching changes</source>
        <translation>没有匹配的更改</translation>
    </message>
    <message id="changes.no_staged">
        <source>No staged changes</source>
        <translation>没有已暂存的更改</translation>
    </message>
    <message id="changes.no_unstaged">
        <source>No unstaged changes</source>
        <translation>没有未暂存的更改</translation>
    </message>
    <message id="changes.staged">
        <source>Staged Changes</source>
        <translation>已暂存的更改</translation>
    </message>
    <message id="changes.unstaged">
        <source>Unstaged Changes</source>
        <translation>未暂存的更改</translation>
    </message>
    <message id="error.git">
        <source>Git Error</source>
        <translation>Git 错误</translation>
    </message>
    <message id="error.repository_not_open">
        <source>No repository is open.</source>
        <translation>没有打开的仓库。</translation>
    </message>
    <message id="error.unknown">
        <source>Unknown error</source>
        <translation>未知错误</translation>
    </message>
    <message id="operation.am">
        <source>git am</source>
        <translation>git am</translation>
    </message>
    <message id="operation.bisect">
        <source>Bisect</source>
        <translation>二分查找</translation>
    </message>
    <message id="operation.cherry_pick">
        <source>Cherry-pick</source>
        <translation>拣选</translation>
    </message>
    <message id="operation.merge">
        <source>Merge</source>
        <translation>合并</translation>
    </message>
    <message id="operation.rebase">
        <source>Rebase</source>
        <translation>变基</translation>
    </message>
    <message id="operation.requires_attention">
        <source>%@ requires attention</source>
        <translation>%@ 需要处理</translation>
    </message>
    <message id="operation.revert">
        <source>Revert</source>
        <translation>还原</translation>
    </message>
    <message id="sidebar.repository">
        <source>Repository</source>
        <translation>仓库</translation>
    </message>
    <message id="status.change_summary">
        <source>%1$ld unstaged, %2$ld staged</source>
        <translation>%1$ld 个未暂存，%2$ld 个已暂存</translation>
    </message>
    <message id="status.fsmonitor_degraded">
        <source>FSMonitor unavailable; using a full status scan</source>
        <translation>FSMonitor 不可用；正在完整扫描状态</translation>
    </message>
    <message id="status.git_operation_failed">
        <source>Git operation failed</source>
        <translation>Git 操作失败</translation>
    </message>
    <message id="status.opening_repository">
        <source>Opening repository...</source>
        <translation>正在打开仓库...</translation>
    </message>
    <message id="status.refresh_failed">
        <source>Refresh failed</source>
        <translation>刷新失败</translation>
    </message>
    <message id="status.refreshing">
        <source>Refreshing...</source>
        <translation>正在刷新...</translation>
    </message>
    <message id="status.staged_file">
        <source>Staged %@</source>
        <translation>已暂存 %@</translation>
    </message>
    <message id="status.staged_files">
        <source>Staged %ld files</source>
        <translation>已暂存 %ld 个文件</translation>
    </message>
    <message id="status.staging_file">
        <source>Staging %@...</source>
        <translation>正在暂存 %@...</translation>
    </message>
    <message id="status.staging_files">
        <source>Staging %ld files...</source>
        <translation>正在暂存 %ld 个文件...</translation>
    </message>
    <message id="status.unable_to_open_repository">
        <source>Unable to open repository</source>
        <translation>无法打开仓库</translation>
    </message>
    <message id="status.unstaged_file">
        <source>Unstaged %@</source>
        <translation>已取消暂存 %@</translation>
    </message>
    <message id="status.unstaged_files">
        <source>Unstaged %ld files</source>
        <translation>已取消暂存 %ld 个文件</translation>
    </message>
    <message id="status.unstaging_file">
        <source>Unstaging %@...</source>
        <translation>正在取消暂存 %@...</translation>
    </message>
    <message id="status.unstaging_files">
        <source>Unstaging %ld files...</source>
        <translation>正在取消暂存 %ld 个文件...</translation>
    </message>
    <message id="status.working_tree_clean">
        <source>Working tree clean</source>
        <translation>工作区干净</translation>
    </message>
</context>
</TS>
