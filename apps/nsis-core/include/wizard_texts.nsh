; The texts of the native wizards (setup and uninstaller), English and Simplified Chinese. Where a
; wizard shows the same thing as the installer page, it uses the page's own words, so that a user
; meets the same texts in either window. Include after the MUI_LANGUAGE lines.

!ifndef HARROW_WIZARD_TEXTS_NSH
!define HARROW_WIZARD_TEXTS_NSH
!macro HARROW_WIZARD_TEXT NAME ENGLISH CHINESE
  LangString ${NAME} ${LANG_ENGLISH} "${ENGLISH}"
  LangString ${NAME} ${LANG_SIMPCHINESE} "${CHINESE}"
!macroend
!define WizardText "!insertmacro HARROW_WIZARD_TEXT"

; Both wizards.
!macro HARROW_WIZARD_COMMON_TEXTS
!ifndef HARROW_WIZARD_COMMON_TEXTS_DONE ; once, for whichever wizard comes first
!define HARROW_WIZARD_COMMON_TEXTS_DONE
  ${WizardText} WizProgramLocation "Program location" "程序安装位置"
  ${WizardText} WizRetry "Retry" "重试"
  ${WizardText} WizClose "Close" "关闭"
  ${WizardText} WizExitCode "exit code" "退出代码"
  ${WizardText} WizOsError "os error" "系统错误"
  ${WizardText} WizNoProcessHandle "the elevated program did not return a process handle" "以管理员身份启动的程序没有返回进程句柄"
  ; The core's error: texts are English, for the front end. Where the wizard speaks another
  ; language it explains the exit code itself and says where the core's own words are.
  ${WizardText} WizCoreWordsInLog "The details, in English, are in the log: " "详细信息（英文）已记入日志："
!endif
!macroend

; The setup's wizard. The first three say why this window and not the usual one; the last one is
; not on the page: the core refuses such paths, and the page's own check lets them through.
!macro HARROW_SETUP_WIZARD_TEXTS
  ${WizardText} WizNoWebViewTitle "A simpler installer window" "简化安装窗口"
  ${WizardText} WizNoWebViewCopy "Microsoft Edge WebView2 is not available on this computer." "此电脑上没有可用的 Microsoft Edge WebView2。"
  ${WizardText} WizNoWebViewText "The usual ${PRODUCT_NAME} installer window needs the Microsoft Edge WebView2 runtime, which is not available on this computer.$\r$\n$\r$\nThis simpler window installs exactly the same ${PRODUCT_NAME}, with the same choices." "${PRODUCT_NAME} 的常规安装窗口需要 Microsoft Edge WebView2 运行时，但此电脑上没有可用的 WebView2。$\r$\n$\r$\n这个简化窗口安装的是完全相同的 ${PRODUCT_NAME}，选项也相同。"
  ${WizardText} WizConfigureTitle "Choose installation locations" "选择安装位置"
  ${WizardText} WizConfigureCopy "Keep the defaults or choose separate locations for the program and its data." "可以直接使用默认值，也可以把程序及其数据放到不同位置。"
  ${WizardText} WizUpdateTitle "Update ${PRODUCT_NAME}" "更新 ${PRODUCT_NAME}"
  ${WizardText} WizUpdateCopy "The launcher will be updated in place and your application data will be preserved." "启动器会原位更新，并完整保留现有应用数据。"
  ${WizardText} WizProgramHint "Launcher files" "启动器程序文件"
  ${WizardText} WizDataLocation "Application directory" "应用目录"
  ${WizardText} WizDataHint "Instances, Java, assets, caches" "实例、Java、资源与缓存"
  ${WizardText} WizExistingNotice "Your existing application directory will be preserved. You can change it later in Settings." "现有应用目录会被保留，之后仍可在启动器设置中修改。"
  ${WizardText} WizDesktopShortcut "Desktop shortcut" "创建桌面快捷方式"
  ${WizardText} WizLaunchAfter "Launch when complete" "完成后启动"
  ${WizardText} WizBrowse "Browse" "浏览"
  ${WizardText} WizInstall "Install" "安装"
  ${WizardText} WizUpdate "Update" "更新"
  ${WizardText} WizFinish "Finish" "完成"
  ${WizardText} WizLaunch "Launch ${PRODUCT_NAME}" "启动 ${PRODUCT_NAME}"
  ${WizardText} WizProgressPreparing "Preparing ${PRODUCT_NAME}" "正在准备 ${PRODUCT_NAME}"
  ${WizardText} WizProgressFiles "Installing launcher files" "正在安装启动器文件"
  ${WizardText} WizProgressIntegrations "Creating Windows integrations" "正在创建 Windows 集成"
  ${WizardText} WizProgressFinalizing "Finishing setup" "正在完成安装"
  ${WizardText} WizProgressWait "This usually takes less than a minute." "通常不到一分钟即可完成。"
  ${WizardText} WizCompleteTitle "${PRODUCT_NAME} is ready" "${PRODUCT_NAME} 已就绪"
  ${WizardText} WizCompleteCopy "Installation completed successfully. Your new launcher is ready to use." "安装已成功完成，现在可以开始使用你的全新启动器。"
  ${WizardText} WizInstallFailed "Installation failed" "安装失败"
  ${WizardText} WizExitCodeEnd ". " "："
  ${WizardText} WizCoreRefused "The installation core refused one of the directories." "安装核心拒绝了所选的目录之一。"
  ${WizardText} WizCoreInUse "${PRODUCT_NAME} is running. Close it and choose Retry." "${PRODUCT_NAME} 正在运行。请关闭它，然后选择“重试”。"
  ${WizardText} WizCoreAccessDenied "Access was denied: a program of the installation is in use, or a folder or file could not be created or replaced." "访问被拒绝：${PRODUCT_NAME} 的某个程序正在使用中，或者无法创建或替换某个文件夹或文件。"
  ${WizardText} WizCoreDiskFull "There is not enough free space on the disk." "磁盘空间不足。"
  ${WizardText} WizCoreDamaged "The installation data is damaged and could not be unpacked." "安装数据已损坏，无法解压。"
  ${WizardText} WizCoreEnded "The installation core ended without saying why." "安装核心意外结束，未说明原因。"
  ${WizardText} WizInstallFailedDetail "The installation core returned an error. Check that ${PRODUCT_NAME} is closed, then retry." "安装核心返回了错误。请确认 ${PRODUCT_NAME} 已关闭，然后重试。"
  ${WizardText} WizLaunchFailed "Installation completed, but ${PRODUCT_NAME} could not be started. Try again or close this installer." "安装已完成，但无法启动 ${PRODUCT_NAME}。请重试或关闭安装程序。"
  ${WizardText} WizAbsolutePath "Choose an absolute Windows path." "请选择有效的 Windows 绝对路径。"
  ${WizardText} WizDriveRoot "A drive root cannot be used as the application directory." "不能把磁盘根目录直接用作应用目录。"
  ${WizardText} WizInsideInstall "The application directory must be separate from the program location." "应用目录必须与程序安装位置分开。"
  ${WizardText} WizNotWritable "Harrow cannot write to this directory." "Harrow 无法写入此目录。"
  ${WizardText} WizChangedPath "Windows would change this path: a colon after the drive, or a folder name that ends in a space or a dot. Choose another name." "Windows 会改动此路径：盘符之后含有冒号，或文件夹名以空格或句点结尾。请换一个名称。"
  ${WizardText} WizInstallRoot "A drive root cannot be used as the program location. Choose a folder inside it." "不能把磁盘根目录直接用作程序安装位置。请选择其中的文件夹。"
  ${WizardText} WizForbiddenCharacter "This path holds a character Windows does not allow in a name (< > | ? * or a control character)." "此路径包含 Windows 不允许在名称中使用的字符（< > | ? * 或控制字符）。"
  ${WizardText} WizDeviceName "A folder name in this path is a device name (such as CON, NUL or COM1). Choose another name." "此路径中的文件夹名是设备名称（如 CON、NUL 或 COM1）。请换一个名称。"
  ${WizardText} WizTooLong "This path is too long for the files that must be installed in it. Choose a shorter one." "此路径过长，无法容纳需要安装的文件。请选择较短的路径。"
  ${WizardText} WizFileInTheWay "A file stands where a folder of this path must be. Choose another location." "此路径中有文件占用了文件夹的位置。请选择其他位置。"
!macroend

; The uninstaller's wizard.
!macro HARROW_UNINSTALL_WIZARD_TEXTS
  ${WizardText} WizNoWebViewUninstall "The usual window needs the Microsoft Edge WebView2 runtime, which is not available on this computer; this simpler window removes ${PRODUCT_NAME} the same way." "常规窗口需要 Microsoft Edge WebView2 运行时，但此电脑上没有可用的 WebView2；这个简化窗口以相同方式卸载 ${PRODUCT_NAME}。"
  ${WizardText} WizUninstallTitle "Uninstall ${PRODUCT_NAME}" "卸载 ${PRODUCT_NAME}"
  ${WizardText} WizUninstallCopy "Remove ${PRODUCT_NAME} and its Windows shortcuts from this computer. Application data is kept by default." "从此电脑移除 ${PRODUCT_NAME} 及其 Windows 快捷方式。默认保留应用数据。"
  ${WizardText} WizDeleteAppData "Delete configuration and caches" "删除配置与缓存"
  ${WizardText} WizUninstallDataScope "The optional cleanup removes Harrow data in AppData. Instances, saves, Java and resources in a custom application directory are kept." "可选清理仅移除 AppData 中的 Harrow 数据。自定义应用目录中的实例、存档、Java 和资源会保留。"
  ${WizardText} WizUninstall "Uninstall" "卸载"
  ${WizardText} WizUninstallPreparing "Preparing to uninstall ${PRODUCT_NAME}" "正在准备卸载 ${PRODUCT_NAME}"
  ${WizardText} WizUninstallFiles "Removing launcher files" "正在移除启动器文件"
  ${WizardText} WizUninstallIntegrations "Removing Windows shortcuts and integrations" "正在移除 Windows 快捷方式与集成"
  ${WizardText} WizUninstallFinalizing "Finishing uninstallation" "正在完成卸载"
  ${WizardText} WizUninstallWait "Keep this window open while uninstallation completes." "卸载完成前请保持此窗口打开。"
  ${WizardText} WizUninstallFailed "Uninstallation failed" "卸载失败"
  ${WizardText} WizUninstallFailedDetail "Close ${PRODUCT_NAME} and check access to the installation directory, then retry." "请关闭 ${PRODUCT_NAME}，检查安装目录的访问权限，然后重试。"
  ${WizardText} WizUninstallCompleteTitle "${PRODUCT_NAME} was removed" "${PRODUCT_NAME} 已卸载"
  ${WizardText} WizUninstallCompleteCopy "${PRODUCT_NAME} has been uninstalled successfully." "${PRODUCT_NAME} 已成功卸载。"
  ${WizardText} WizUninstallInUse "${PRODUCT_NAME} is running: close it, then start the removal again" "${PRODUCT_NAME} 正在运行：请关闭它，然后重新开始卸载"
  ${WizardText} WizUninstallAccessDenied "Access was denied: a program of the installation is in use, or a file could not be removed" "访问被拒绝：${PRODUCT_NAME} 的某个程序正在使用中，或者无法删除某个文件"
  ${WizardText} WizExitCodeOpen " (" "（"
  ${WizardText} WizExitCodeClose ")." "）。"
  ${WizardText} WizNotConfirmed "The uninstallation core did not confirm completion" "卸载核心未确认完成"
  ${WizardText} WizLeftOnDisk "Uninstallation left this file on disk:" "卸载后此文件仍留在磁盘上："
!macroend

; Message boxes of the setup and the uninstaller, shown from .onInit, before any window. They pick
; their language themselves, by the front end's rule: $(…) texts there still follow the language
; NSIS guessed, which is Simplified Chinese for a Traditional Chinese system too. The titles are
; NSIS's own window titles in either language. The box uses the system's message font.
!define HARROW_BOX_WARNING 0x10030 ; MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND
!define HARROW_BOX_STOP 0x10010 ; MB_OK | MB_ICONSTOP | MB_SETFOREGROUND
Var MessageBoxText
Var MessageBoxOther

!macro HARROW_MESSAGE_BOX ICON TITLE_EN TITLE_ZH TEXT_EN TEXT_ZH
  ; Both texts are read before $0 changes: they may name it.
  StrCpy $MessageBoxText `${TEXT_EN}`
  StrCpy $MessageBoxOther `${TEXT_ZH}`
  Push $0
  !insertmacro HARROW_FRONT_END_LANGUAGE
  ${If} $0 = 2052
    StrCpy $MessageBoxText $MessageBoxOther
    StrCpy $MessageBoxOther `${TITLE_ZH}`
  ${Else}
    StrCpy $MessageBoxOther `${TITLE_EN}`
  ${EndIf}
  Pop $0
  Push $MessageBoxOther ; the title, popped second
  Push $MessageBoxText
  System::Call 'user32::MessageBoxW(p $HWNDPARENT, w s, w s, i ${ICON})'
!macroend
!define SetupMessageBox '!insertmacro HARROW_MESSAGE_BOX_TITLED "${PRODUCT_NAME} Setup" "${PRODUCT_NAME} 安装"'
!define UninstallMessageBox '!insertmacro HARROW_MESSAGE_BOX_TITLED "${PRODUCT_NAME} Uninstall" "${PRODUCT_NAME} 卸载"'
!macro HARROW_MESSAGE_BOX_TITLED TITLE_EN TITLE_ZH ICON TEXT_EN TEXT_ZH
  !insertmacro HARROW_MESSAGE_BOX ${ICON} `${TITLE_EN}` `${TITLE_ZH}` `${TEXT_EN}` `${TEXT_ZH}`
!macroend
!endif
