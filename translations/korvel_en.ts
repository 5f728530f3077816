<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Frm_About</name>
    <message>
        <source>关于...</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>E-mail:</source>
        <translation>E-mail:</translation>
    </message>
    <message>
        <source>网址:</source>
        <translation>Web site:</translation>
    </message>
    <message>
        <source>确定(&amp;Y)</source>
        <translation>&amp;OK</translation>
    </message>
</context>
<context>
    <name>Frm_Main</name>
    <message>
        <source>搜索图片</source>
        <translation>Search pictures</translation>
    </message>
    <message>
        <source>开始下载</source>
        <translation>Start download</translation>
    </message>
    <message>
        <source>停止搜索</source>
        <translation>Stop search</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>网址:</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>图片类型</source>
        <translation>Picture type</translation>
    </message>
    <message>
        <source>图片下载</source>
        <translation>Picture downloads</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>图片下载设置</source>
        <translation>Download settings</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>帮助文件</source>
        <translation>Help contents</translation>
    </message>
    <message>
        <source>访问网站</source>
        <translation>Visit the web site</translation>
    </message>
    <message>
        <source>给作者写信</source>
        <translation>Write to the author</translation>
    </message>
    <message>
        <source>关注我们</source>
        <translation>About Korvel</translation>
    </message>
    <message>
        <source>打开任务...</source>
        <translation>Open job...</translation>
    </message>
    <message>
        <source>保存任务...</source>
        <translation>Save job...</translation>
    </message>
    <message>
        <source>所有图片</source>
        <translation>all pictures</translation>
    </message>
</context>
<context>
    <name>Frm_Option</name>
    <message>
        <source>系统设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source> 图片下载 </source>
        <translation> Picture download </translation>
    </message>
    <message>
        <source>设置下载图片的大小</source>
        <translation>Smallest picture to download</translation>
    </message>
    <message>
        <source>图片大小&gt;=</source>
        <translation>Picture size &gt;=</translation>
    </message>
    <message>
        <source>保存路径</source>
        <translation>Save folder</translation>
    </message>
    <message>
        <source>同时下载</source>
        <translation>Parallel</translation>
    </message>
    <message>
        <source>同时下载的文件数，1 到 16；留空为 1，逐个下载</source>
        <translation>Files downloaded at once, 1 to 16; empty means 1, one after another</translation>
    </message>
    <message>
        <source>个文件</source>
        <translation>files</translation>
    </message>
    <message>
        <source> 图片搜索 </source>
        <translation> Picture search </translation>
    </message>
    <message>
        <source>搜索深度</source>
        <translation>Search depth</translation>
    </message>
    <message>
        <source> 界面 </source>
        <translation> Interface </translation>
    </message>
    <message>
        <source>界面语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>（重新启动后生效）</source>
        <translation>(applies at the next start)</translation>
    </message>
    <message>
        <source>确定(&amp;Y)</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>关闭(&amp;E)</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source> 网络 </source>
        <translation> Network </translation>
    </message>
    <message>
        <source>重试等待上限(秒)</source>
        <translation>Longest Retry-After wait (s)</translation>
    </message>
    <message>
        <source>每主机每秒请求数</source>
        <translation>Requests per second per host</translation>
    </message>
    <message>
        <source>下载限速(字节/秒)</source>
        <translation>Download limit (bytes/s)</translation>
    </message>
    <message>
        <source>遵守 robots.txt</source>
        <translation>Obey robots.txt</translation>
    </message>
    <message>
        <source>Cookies 文件</source>
        <translation>Cookies file</translation>
    </message>
    <message>
        <source>保存 Cookies 到</source>
        <translation>Save cookies to</translation>
    </message>
    <message>
        <source>User-Agent</source>
        <translation>User-Agent</translation>
    </message>
    <message>
        <source>附加请求头</source>
        <translation>Extra headers</translation>
    </message>
    <message>
        <source>每行一个，形如 Name: value</source>
        <translation>One per line, as Name: value</translation>
    </message>
    <message>
        <source> 搜索 </source>
        <translation> Search </translation>
    </message>
    <message>
        <source>经典搜索（只读传统的链接标记）</source>
        <translation>Classic search (only the classic link markup)</translation>
    </message>
    <message>
        <source>只读 href、src 等传统标记，不读 srcset、懒加载、CSS 图片，也不询问无扩展名的图片地址</source>
        <translation>Reads only href, src and the other classic markup: no srcset, lazy loading or CSS pictures, and no questions about picture addresses without an extension</translation>
    </message>
    <message>
        <source>srcset 中只取最大的图片</source>
        <translation>Of a srcset only the largest picture</translation>
    </message>
    <message>
        <source>用无头浏览器渲染页面（chromium-headless-shell），找出脚本添加的图片</source>
        <translation>Render pages with a headless browser (chromium-headless-shell), to find the pictures that scripts add</translation>
    </message>
    <message>
        <source>每页最长时间（秒）</source>
        <translation>Most time per page (seconds)</translation>
    </message>
    <message>
        <source>同时渲染的页面数</source>
        <translation>Pages rendered at once</translation>
    </message>
    <message>
        <source>按网站的文件夹保存（主机/路径/）</source>
        <translation>Keep the site&apos;s folders (host/path/)</translation>
    </message>
    <message>
        <source>每张图片保存在保存路径下“主机/路径/”的文件夹中，和网站上一样；不选时全部保存在一个文件夹</source>
        <translation>Each picture is saved under host/path/ of its address inside the save folder, as on the site; unchecked, all go into one folder</translation>
    </message>
    <message>
        <source>以后搜索到的图片自动下载</source>
        <translation>Download the pictures found later by themselves</translation>
    </message>
    <message>
        <source>下载运行过一次后，之后（包括以后的搜索）找到的图片自行下载；不选时只在点“开始下载”、“下载选中的图片”或“重试”时下载</source>
        <translation>Once downloads have run, pictures found later (by later searches too) download by themselves; when off, only “Start download”, “Download selected” or “Retry” download them</translation>
    </message>
    <message>
        <source>保存的图片使用服务器上的修改时间</source>
        <translation>Saved pictures keep the server’s time</translation>
    </message>
    <message>
        <source>图片文件的修改时间取服务器给出的 Last-Modified；不选时为下载的时间</source>
        <translation>A saved picture’s modification time is the server’s Last-Modified; when off, the time of its download</translation>
    </message>
    <message>
        <source>服务器不给校验信息时也续传</source>
        <translation>Resume without validators</translation>
    </message>
    <message>
        <source>服务器没有给出 ETag 或 Last-Modified 时，也接着未下完的部分下载；若图片已改变，文件会拼接出错。不选时重新完整下载</source>
        <translation>Continue a partial picture even when the server gives no ETag or Last-Modified; a changed picture is then spliced. When off, it is downloaded again whole</translation>
    </message>
    <message>
        <source>页面超时(秒)</source>
        <translation>Page time-out (s)</translation>
    </message>
    <message>
        <source>取一个页面最多等待的秒数，超过后该页面按超时失败</source>
        <translation>The longest one page fetch may take, in seconds; then the page fails as timed out</translation>
    </message>
    <message>
        <source>窗口激活时提供剪贴板中的网址</source>
        <translation>Offer the clipboard’s address when the window becomes active</translation>
    </message>
    <message>
        <source>窗口成为活动窗口时，若剪贴板中有网址，询问是否把它放入网址框</source>
        <translation>When the window becomes active and the clipboard holds a web address, ask whether to put it in the address box</translation>
    </message>
    <message>
        <source>单张图片上限(字节)</source>
        <translation>Largest picture (bytes)</translation>
    </message>
    <message>
        <source>图片超过这个大小就停止下载并删除；可加 k（×1024）或 m（×1048576）；0 为不限</source>
        <translation>A picture that passes this size stops downloading and is deleted; k (×1024) or m (×1048576) allowed; 0: no limit</translation>
    </message>
    <message>
        <source>最低速度(字节/秒)</source>
        <translation>Least rate (bytes/s)</translation>
    </message>
    <message>
        <source>在“最低速度时长”内平均低于这个速度的下载按失败结束，保留已下载的部分；可加 k 或 m；0 为不限</source>
        <translation>A download slower than this over the least rate’s time fails and keeps its part; k or m allowed; 0: no minimum</translation>
    </message>
    <message>
        <source>最低速度时长(秒)</source>
        <translation>Least rate’s time (s)</translation>
    </message>
    <message>
        <source>计算最低速度的秒数；0 为不限</source>
        <translation>The seconds over which the least rate is measured; 0: no minimum</translation>
    </message>
    <message>
        <source> 画廊 </source>
        <translation> Galleries </translation>
    </message>
    <message>
        <source>“下一页”最多(页)</source>
        <translation>“Next page” chain (pages)</translation>
    </message>
    <message>
        <source>沿“下一页”链接连续取的页数，这些页面与第一页同一深度；0 为把“下一页”当作普通链接</source>
        <translation>The pages of one chain of “next page” links followed at the depth of its first page; 0: next links count as any other link</translation>
    </message>
    <message>
        <source>按普通链接</source>
        <translation>as other links</translation>
    </message>
    <message>
        <source>缩略图链接到大图时只列大图</source>
        <translation>Full-size pictures only, not their thumbnails</translation>
    </message>
    <message>
        <source>缩略图链接到它的原尺寸图片时，只列出原尺寸图片，不列缩略图</source>
        <translation>When a thumbnail links to its full-size picture, only the full-size picture is listed</translation>
    </message>
    <message>
        <source>最小宽度(像素)</source>
        <translation>Least width (pixels)</translation>
    </message>
    <message>
        <source>只下载至少这么宽的图片，宽度从图片开头的字节读出；0 为不限</source>
        <translation>Download only pictures at least this wide, as their first bytes say; 0: any width</translation>
    </message>
    <message>
        <source>不限</source>
        <translation>any</translation>
    </message>
    <message>
        <source>最小高度(像素)</source>
        <translation>Least height (pixels)</translation>
    </message>
    <message>
        <source>只下载至少这么高的图片，高度从图片开头的字节读出；0 为不限</source>
        <translation>Download only pictures at least this high, as their first bytes say; 0: any height</translation>
    </message>
    <message>
        <source>不重复保存内容相同的图片</source>
        <translation>Skip duplicates</translation>
    </message>
    <message>
        <source>与本次搜索或保存路径中已保存的图片内容完全相同的图片不再保存</source>
        <translation>A picture whose bytes equal those of one already saved in this search or in the save folder is not kept again</translation>
    </message>
</context>
<context>
    <name>korvel</name>
    <message>
        <source>用法：korvel [--lang en|zh]</source>
        <translation>Usage: korvel [--lang en|zh]</translation>
    </message>
    <message>
        <source>从起始网址出发搜索网站，列出指定类型的图片及其大小，并批量下载（桌面程序）。</source>
        <translation>Crawls a web site from a starting address, lists the pictures of a chosen type with their sizes and downloads them in bulk (the desktop program).</translation>
    </message>
    <message>
        <source>  --lang LANG    界面语言：en（英文）或 zh（中文，默认）；
                 优先于 Config.ini 中的 Language 设置</source>
        <translation>  --lang LANG    interface language: en (English) or zh (Chinese, the default);
                 overrides the Language setting in Config.ini</translation>
    </message>
    <message>
        <source>  -h, --help     显示本帮助并退出</source>
        <translation>  -h, --help     display this help and exit</translation>
    </message>
    <message>
        <source>      --version  显示版本信息并退出</source>
        <translation>      --version  output version information and exit</translation>
    </message>
    <message>
        <source>帮助页面：%1</source>
        <translation>Help page: %1</translation>
    </message>
    <message>
        <source>没有显示器时请使用 korvel-cli（见 korvel-cli --help）。</source>
        <translation>Without a display, use korvel-cli (see korvel-cli --help).</translation>
    </message>
    <message>
        <source>korvel：选项 --lang 需要一种语言（en 或 zh）</source>
        <translation>korvel: option --lang needs a language (en or zh)</translation>
    </message>
    <message>
        <source>korvel：未知的语言“%1”（可用 en 或 zh）</source>
        <translation>korvel: unknown language &quot;%1&quot; (use en or zh)</translation>
    </message>
    <message>
        <source>korvel：无法识别的参数“%1”</source>
        <translation>korvel: unrecognized argument &quot;%1&quot;</translation>
    </message>
    <message>
        <source>请用“korvel --help”查看更多信息。</source>
        <translation>Try &apos;korvel --help&apos; for more information.</translation>
    </message>
    <message>
        <source>korvel：没有找到显示器（DISPLAY 和 WAYLAND_DISPLAY 都没有设置），无法打开窗口。</source>
        <translation>korvel: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open.</translation>
    </message>
    <message>
        <source>没有显示器时，korvel-cli 可以完成同样的工作，例如：</source>
        <translation>Without a display, korvel-cli does the same work, for example:</translation>
    </message>
    <message>
        <source>详见 korvel-cli --help 和 man korvel-cli。</source>
        <translation>See korvel-cli --help and man korvel-cli.</translation>
    </message>
</context>
<context>
    <name>korvel::app::HelpPage</name>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>找不到帮助文件：%1</source>
        <translation>The help file was not found: %1</translation>
    </message>
    <message>
        <source>无法打开帮助文件 %1：没有找到可以打开它的浏览器。
请安装一个网页浏览器，或在浏览器中直接打开这个文件。</source>
        <translation>Cannot open the help file %1: no browser was found to open it.
Install a web browser, or open the file in one directly.</translation>
    </message>
</context>
<context>
    <name>korvel::app::SizeText</name>
    <message>
        <source>%1 字节</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>%1/s</source>
        <translation>%1/s</translation>
    </message>
</context>
<context>
    <name>korvel::app::ReasonTexts</name>
    <message>
        <source>原因不明</source>
        <translation>reason unknown</translation>
    </message>
    <message>
        <source>下载已停止</source>
        <translation>the download was stopped</translation>
    </message>
    <message>
        <source>服务器返回错误状态 %1</source>
        <translation>the server answered with error status %1</translation>
    </message>
    <message>
        <source>无法连接到服务器</source>
        <translation>cannot connect to the server</translation>
    </message>
    <message>
        <source>服务器没有应答</source>
        <translation>the server did not answer</translation>
    </message>
    <message>
        <source>连接中断，文件不完整</source>
        <translation>the connection broke off; the file is incomplete</translation>
    </message>
    <message>
        <source>下载速度太慢</source>
        <translation>the download was too slow</translation>
    </message>
    <message>
        <source>图片超过大小上限</source>
        <translation>the picture is over the size limit</translation>
    </message>
    <message>
        <source>网站的 robots.txt 不允许</source>
        <translation>the site&apos;s robots.txt does not allow it</translation>
    </message>
    <message>
        <source>服务器发来的不是图片</source>
        <translation>the server did not send a picture</translation>
    </message>
    <message>
        <source>服务器无法接着已下载的部分继续</source>
        <translation>the server cannot go on from the part already downloaded</translation>
    </message>
    <message>
        <source>服务器使用了不能保存的编码</source>
        <translation>the server uses a coding that cannot be saved</translation>
    </message>
    <message>
        <source>无法读写任务文件</source>
        <translation>cannot read or write the job file</translation>
    </message>
    <message>
        <source>无法写入本地的文件或文件夹</source>
        <translation>cannot write the local file or folder</translation>
    </message>
    <message>
        <source>地址中没有可用的文件名</source>
        <translation>the address has no usable file name</translation>
    </message>
    <message>
        <source>文件大小不是数字</source>
        <translation>the file size is not a number</translation>
    </message>
    <message>
        <source>下载失败</source>
        <translation>the download failed</translation>
    </message>
    <message>
        <source>无效的地址</source>
        <translation>invalid address</translation>
    </message>
    <message>
        <source>不是 http 或 https 地址</source>
        <translation>not an http or https address</translation>
    </message>
    <message>
        <source>未知的文件类型：请填写 jpg、png 等扩展名，jpg,png 这样的列表，或“所有图片”</source>
        <translation>unknown file type: give an extension such as jpg or png, a list such as jpg,png, or “all pictures”</translation>
    </message>
    <message>
        <source>无法获取起始页</source>
        <translation>the start page could not be fetched</translation>
    </message>
    <message>
        <source>没有填写文件类型：请填写 jpg、png 等扩展名，jpg,png 这样的列表，或“所有图片”</source>
        <translation>no file type given: give an extension such as jpg or png, a list such as jpg,png, or “all pictures”</translation>
    </message>
    <message>
        <source>服务器的证书不可信</source>
        <translation>the server&apos;s certificate is not trusted</translation>
    </message>
    <message>
        <source>重定向次数太多</source>
        <translation>too many redirects</translation>
    </message>
    <message>
        <source>与已保存的文件相同，未再保存：</source>
        <translation>the same as a file already saved, not kept again:</translation>
    </message>
    <message>
        <source>图片的宽或高小于最小像素，跳过</source>
        <translation>the picture is narrower or lower than the least width and height, skipped</translation>
    </message>
</context>
<context>
    <name>korvel::app::StatusTexts</name>
    <message numerus="yes">
        <source>%n 页</source>
        <translation>
            <numerusform>%n page</numerusform>
            <numerusform>%n pages</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 张图片</source>
        <translation>
            <numerusform>%n picture</numerusform>
            <numerusform>%n pictures</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个文件</source>
        <translation>
            <numerusform>%n file</numerusform>
            <numerusform>%n files</numerusform>
        </translation>
    </message>
    <message>
        <source>正在搜索：已取 %1，排队 %2</source>
        <translation>Searching: %1 fetched, %2 queued</translation>
    </message>
    <message>
        <source>正在搜索 %1：已取 %2，排队 %3</source>
        <translation>Searching %1: %2 fetched, %3 queued</translation>
    </message>
    <message>
        <source>搜索完成：%1，%2，用时 %3 秒</source>
        <translation>Search done: %1, %2, %3 s</translation>
    </message>
    <message>
        <source>搜索已停止：%1，%2，用时 %3 秒</source>
        <translation>Search stopped: %1, %2, %3 s</translation>
    </message>
    <message>
        <source>正在等待 %1 的应答：已等 %2 秒</source>
        <translation>Waiting for %1 to answer: %2 s so far</translation>
    </message>
    <message>
        <source>全部完成：已下载 %1，%2</source>
        <translation>All done: %1 downloaded, %2</translation>
    </message>
    <message>
        <source>下载结束：已下载 %1 / %2 个文件，%3，%4失败</source>
        <translation>Downloads ended: %1 of %2 files downloaded, %3, %4 failed</translation>
    </message>
    <message>
        <source>%1 / %2 个文件，%3 / %4</source>
        <translation>%1 of %2 files, %3 of %4</translation>
    </message>
    <message>
        <source>，%1失败</source>
        <translation>, %1 failed</translation>
    </message>
    <message>
        <source>，%1/s</source>
        <translation>, %1/s</translation>
    </message>
    <message>
        <source>，剩余 %1</source>
        <translation>, %1 left</translation>
    </message>
    <message>
        <source>没有要停止的下载</source>
        <translation>No downloads to stop</translation>
    </message>
    <message>
        <source>下载已停止：%1未下载完，再次开始下载时继续</source>
        <translation>Downloads stopped: %1 not finished, to go on at the next start of the downloads</translation>
    </message>
</context>
<context>
    <name>korvel::app::TErrorReport</name>
    <message>
        <source>未知错误</source>
        <translation>Unknown error</translation>
    </message>
</context>
<context>
    <name>korvel::app::TFrm_About</name>
    <message>
        <source>意见</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>Korvel 是自由软件，按 MIT 许可证发布。欢迎提出意见和建议。</source>
        <translation>Korvel is free software, released under the MIT licence. Comments and suggestions are welcome.</translation>
    </message>
    <message>
        <source>关于...</source>
        <translation>About...</translation>
    </message>
</context>
<context>
    <name>korvel::app::TFrm_Main</name>
    <message>
        <source> 已搜索，   正在搜索：</source>
        <translation> searched,   now searching: </translation>
    </message>
    <message>
        <source>下载进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>正在下载图片。仍然退出吗？未下载完的文件下次会继续下载。</source>
        <translation>Pictures are being downloaded. Quit anyway? Unfinished files resume next time.</translation>
    </message>
    <message>
        <source>搜索图片</source>
        <translation>Search pictures</translation>
    </message>
    <message>
        <source>正在搜索。停止这次搜索，开始新的搜索吗？</source>
        <translation>A search is running. Stop it and start a new search?</translation>
    </message>
    <message>
        <source>还没有下载的文件：%1</source>
        <translation>Not downloaded yet: %1</translation>
    </message>
    <message>
        <source>搜索完成</source>
        <translation>Search done</translation>
    </message>
    <message>
        <source>下载完成</source>
        <translation>Downloads done</translation>
    </message>
    <message>
        <source>Korvel 任务 (*.korveljob);;所有文件 (*)</source>
        <translation>Korvel jobs (*.korveljob);;All files (*)</translation>
    </message>
    <message>
        <source>打开任务</source>
        <translation>Open job</translation>
    </message>
    <message>
        <source>保存任务</source>
        <translation>Save job</translation>
    </message>
    <message>
        <source>还没有可以保存的搜索：请先搜索图片。</source>
        <translation>There is no search to save yet: search for pictures first.</translation>
    </message>
    <message>
        <source>无法打开任务：</source>
        <translation>Cannot open the job: </translation>
    </message>
    <message>
        <source>正在搜索或下载。停止它们，打开这个任务吗？</source>
        <translation>A search or downloads are running. Stop them and open this job?</translation>
    </message>
    <message>
        <source>已打开任务 %1：搜索已结束，可以继续下载。</source>
        <translation>Job %1 opened: its search has ended; downloads can go on.</translation>
    </message>
    <message>
        <source>无法继续上次的任务：</source>
        <translation>Cannot go on with the last job: </translation>
    </message>
    <message>
        <source>继续任务</source>
        <translation>Go on with the job</translation>
    </message>
    <message>
        <source>上次的任务还没有完成：
%1
（%2）
继续这个任务吗？</source>
        <translation>The last job is not finished:
%1
(%2)
Go on with it?</translation>
    </message>
    <message>
        <source>选择保存图片的文件夹</source>
        <translation>Choose the folder for the pictures</translation>
    </message>
    <message>
        <source>剪贴板中的网址</source>
        <translation>Address on the clipboard</translation>
    </message>
    <message>
        <source>剪贴板中有网址 %1。放入网址框吗？</source>
        <translation>The clipboard holds the address %1. Put it in the address box?</translation>
    </message>
    <message>
        <source>无法搜索 %1：%2</source>
        <translation>Cannot search %1: %2</translation>
    </message>
    <message>
        <source>无法打开 %1：没有找到可以打开它的程序。</source>
        <translation>Cannot open %1: no program was found to open it.</translation>
    </message>
    <message>
        <source>无法获取起始页 %1：%2</source>
        <translation>The start page %1 could not be fetched: %2</translation>
    </message>
</context>
<context>
    <name>korvel::app::TFrm_Option</name>
    <message>
        <source>保存路径</source>
        <translation>Save folder</translation>
    </message>
    <message>
        <source>选择保存路径</source>
        <translation>Choose the save folder</translation>
    </message>
    <message>
        <source>系统设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>%1须为 %2 到 %3 的整数，或留空</source>
        <translation>%1 must be a whole number from %2 to %3, or empty</translation>
    </message>
    <message>
        <source>图片大小</source>
        <translation>Picture size</translation>
    </message>
    <message>
        <source>搜索深度</source>
        <translation>Search depth</translation>
    </message>
    <message>
        <source>同时下载</source>
        <translation>Parallel</translation>
    </message>
    <message>
        <source>%1须为不小于 0 的数（可带小数），或留空</source>
        <translation>%1 must be a number of 0 or more (decimals allowed), or empty</translation>
    </message>
    <message>
        <source>%1须为 0 到 %2 的整数，可加 k（×1024）或 m（×1048576），或留空</source>
        <translation>%1 must be a whole number from 0 to %2, with k (×1024) or m (×1048576) after it if wanted, or empty</translation>
    </message>
    <message>
        <source>%1的每一行须形如“名称: 值”，“%2”不是</source>
        <translation>Each line of %1 must be of the form “Name: value”; “%2” is not</translation>
    </message>
    <message>
        <source>%1不能为“%2”</source>
        <translation>%1 cannot be “%2”</translation>
    </message>
    <message>
        <source>重试等待上限</source>
        <translation>Longest Retry-After wait</translation>
    </message>
    <message>
        <source>每主机每秒请求数</source>
        <translation>Requests per second per host</translation>
    </message>
    <message>
        <source>下载限速</source>
        <translation>Download limit</translation>
    </message>
    <message>
        <source>附加请求头</source>
        <translation>Extra headers</translation>
    </message>
    <message>
        <source>单张图片上限</source>
        <translation>Largest picture</translation>
    </message>
    <message>
        <source>最低速度</source>
        <translation>Least rate</translation>
    </message>
    <message>
        <source>最低速度时长</source>
        <translation>Least rate’s time</translation>
    </message>
</context>
<context>
    <name>korvel::app::TListPanel</name>
    <message>
        <source>按地址、保存路径或状态筛选</source>
        <translation>Filter by address, save path or status</translation>
    </message>
    <message>
        <source>筛选(&amp;I):</source>
        <translation>F&amp;ilter:</translation>
    </message>
    <message>
        <source>保存到:</source>
        <translation>Save to:</translation>
    </message>
</context>
<context>
    <name>korvel::app::TMainActions</name>
    <message>
        <source>停止下载(&amp;S)</source>
        <translation>&amp;Stop downloads</translation>
    </message>
    <message>
        <source>重试所选(&amp;R)</source>
        <translation>&amp;Retry selected</translation>
    </message>
    <message>
        <source>重试全部失败的(&amp;A)</source>
        <translation>Retry &amp;all failed</translation>
    </message>
    <message>
        <source>打开图片(&amp;O)</source>
        <translation>&amp;Open picture</translation>
    </message>
    <message>
        <source>打开所在文件夹(&amp;D)</source>
        <translation>Open containing fol&amp;der</translation>
    </message>
    <message>
        <source>复制地址(&amp;C)</source>
        <translation>&amp;Copy address</translation>
    </message>
    <message>
        <source>删除所选(&amp;E)</source>
        <translation>D&amp;elete selected</translation>
    </message>
    <message>
        <source>显示缩略图(&amp;P)</source>
        <translation>Show &amp;preview</translation>
    </message>
    <message>
        <source>转到网址框(&amp;U)</source>
        <translation>Go to the &amp;URL box</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>列表</source>
        <translation>List</translation>
    </message>
    <message>
        <source>下载所选(&amp;L)</source>
        <translation>Down&amp;load selected</translation>
    </message>
    <message>
        <source>列表中显示缩略图(&amp;T)</source>
        <translation>&amp;Thumbnails in the list</translation>
    </message>
    <message>
        <source>更改保存文件夹(&amp;V)...</source>
        <translation>Change the sa&amp;ve folder...</translation>
    </message>
</context>
<context>
    <name>korvel::app::TPictureListModel</name>
    <message>
        <source>缩略图，原图：%1</source>
        <translation>Thumbnail of %1</translation>
    </message>
    <message>
        <source>图片路径</source>
        <translation>Picture address</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>等待大小</source>
        <translation>Waiting for size</translation>
    </message>
    <message>
        <source>等待下载</source>
        <translation>Pending</translation>
    </message>
    <message>
        <source>下载中 %1%</source>
        <translation>Downloading %1%</translation>
    </message>
    <message>
        <source>已下载</source>
        <translation>Downloaded</translation>
    </message>
    <message>
        <source>小于最小尺寸，跳过</source>
        <translation>Skipped (below minimum size)</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>保存为</source>
        <translation>Saved as</translation>
    </message>
    <message>
        <source>尺寸</source>
        <translation>Dimensions</translation>
    </message>
</context>
<context>
    <name>korvel::app::TPreviewPanel</name>
    <message>
        <source>选择一张已下载的图片</source>
        <translation>Select a downloaded picture</translation>
    </message>
    <message>
        <source>无法显示这个文件</source>
        <translation>This file cannot be shown</translation>
    </message>
</context>
</TS>
