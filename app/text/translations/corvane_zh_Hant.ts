<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name></name>
    <message id="action.ok">
        <source>OK</source>
        <translation>好</translation>
    </message>
    <message id="action.refresh">
        <source>Refresh</source>
        <translation>重新整理</translation>
    </message>
    <message id="action.stage_selected_file">
        <source>Stage Selected File</source>
        <translation>暫存所選檔案</translation>
    </message>
    <message id="action.stage_selected_files">
        <source>Stage %ld Selected Files</source>
        <translation>暫存 %ld 個所選檔案</translation>
    </message>
    <message id="action.unstage_selected_file">
        <source>Unstage Selected File</source>
        <translation>取消暫存所選檔案</translation>
    </message>
    <message id="action.unstage_selected_files">
        <source>Unstage %ld Selected Files</source>
        <translation>取消暫存 %ld 個所選檔案</translation>
    </message>
    <message id="change.added">
        <source>Added</source>
        <translation>已加入</translation>
    </message>
    <message id="change.conflict">
        <source>Conflict</source>
        <translation>衝突</translation>
    </message>
    <message id="change.copied">
        <source>Copied</source>
        <translation>已拷貝</translation>
    </message>
    <message id="change.deleted">
        <source>Deleted</source>
        <translation>已刪除</translation>
    </message>
    <message id="change.modified">
        <source>Modified</source>
        <translation>已修改</translation>
    </message>
    <message id="change.renamed">
        <source>Renamed</source>
        <translation>已重新命名</translation>
    </message>
    <message id="change.type_changed">
        <source>Type changed</source>
        <translation>類型已變更</translation>
    </message>
    <message id="changes.filtered_count">
        <source>%1$ld of %2$ld</source>
        <translation>%1$ld / %2$ld</translation>
    </message>
    <message id="changes.no_matches">
        <source>No matching changes</source>
        <translation>沒有相符的變更</translation>
    </message>
    <message id="changes.no_staged">
        <source>No staged changes</source>
        <translation>沒有已暫存的變更</translation>
    </message>
    <message id="changes.no_unstaged">
        <source>No unstaged changes</source>
        <translation>沒有未暫存的變更</translation>
    </message>
    <message id="changes.staged">
        <source>Staged Changes</source>
        <translation>已暫存的變更</translation>
    </message>
    <message id="changes.unstaged">
        <source>Unstaged Changes</source>
        <translation>未暫存的變更</translation>
    </message>
    <message id="error.git">
        <source>Git Error</source>
        <translation>Git 錯誤</translation>
    </message>
    <message id="error.repository_not_open">
        <source>No repository is open.</source>
        <translation>沒有開啟的儲存庫。</translation>
    </message>
    <message id="error.unknown">
        <source>Unknown error</source>
        <translation>未知的錯誤</translation>
    </message>
    <message id="operation.am">
        <source>git am</source>
        <translation>git am</translation>
    </message>
    <message id="operation.bisect">
        <source>Bisect</source>
        <translation>二分搜尋</translation>
    </message>
    <message id="operation.cherry_pick">
        <source>Cherry-pick</source>
        <translation>揀選</translation>
    </message>
    <message id="operation.merge">
        <source>Merge</source>
        <translation>合併</translation>
    </message>
    <message id="operation.rebase">
        <source>Rebase</source>
        <translation>重定基底</translation>
    </message>
    <message id="operation.requires_attention">
        <source>%@ requires attention</source>
        <translation>%@ 需要處理</translation>
    </message>
    <message id="operation.revert">
        <source>Revert</source>
        <translation>還原</translation>
    </message>
    <message id="sidebar.repository">
        <source>Repository</source>
        <translation>儲存庫</translation>
    </message>
    <message id="status.change_summary">
        <source>%1$ld unstaged, %2$ld staged</source>
        <translation>%1$ld 個未暫存，%2$ld 個已暫存</translation>
    </message>
    <message id="status.fsmonitor_degraded">
        <source>FSMonitor unavailable; using a full status scan</source>
        <translation>FSMonitor 無法使用；正在完整掃描狀態</translation>
    </message>
    <message id="status.git_operation_failed">
        <source>Git operation failed</source>
        <translation>Git 操作失敗</translation>
    </message>
    <message id="status.opening_repository">
        <source>Opening repository...</source>
        <translation>正在開啟儲存庫...</translation>
    </message>
    <message id="status.refresh_failed">
        <source>Refresh failed</source>
        <translation>重新整理失敗</translation>
    </message>
    <message id="status.refreshing">
        <source>Refreshing...</source>
        <translation>正在重新整理...</translation>
    </message>
    <message id="status.staged_file">
        <source>Staged %@</source>
        <translation>已暫存 %@</translation>
    </message>
    <message id="status.staged_files">
        <source>Staged %ld files</source>
        <translation>已暫存 %ld 個檔案</translation>
    </message>
    <message id="status.staging_file">
        <source>Staging %@...</source>
        <translation>正在暫存 %@...</translation>
    </message>
    <message id="status.staging_files">
        <source>Staging %ld files...</source>
        <translation>正在暫存 %ld 個檔案...</translation>
    </message>
    <message id="status.unable_to_open_repository">
        <source>Unable to open repository</source>
        <translation>無法開啟儲存庫</translation>
    </message>
    <message id="status.unstaged_file">
        <source>Unstaged %@</source>
        <translation>已取消暫存 %@</translation>
    </message>
    <message id="status.unstaged_files">
        <source>Unstaged %ld files</source>
        <translation>已取消暫存 %ld 個檔案</translation>
    </message>
    <message id="status.unstaging_file">
        <source>Unstaging %@...</source>
        <translation>正在取消暫存 %@...</translation>
    </message>
    <message id="status.unstaging_files">
        <source>Unstaging %ld files...</source>
        <translation>正在取消暫存 %ld 個檔案...</translation>
    </message>
    <message id="status.working_tree_clean">
        <source>Working tree clean</source>
        <translation>工作區乾淨</translation>
    </message>
</context>
</TS>
