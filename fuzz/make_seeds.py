#!/usr/bin/env python3
"""Writes the seed corpora in fuzz/corpus/<target>/ from realistic samples.

Run from anywhere: python3 fuzz/make_seeds.py. Seeds are small on purpose; the
fuzzer grows its own working corpus under build/fuzz/corpus. Files named
regression-* are inputs that once broke something and are kept as they are.
"""
import gzip
import json
import zlib
import os
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent
SEP = b"\x1e"  # field separator of multi-argument targets (fuzz_support.h)


def cp936(text):
    # As the program converts a UTF-8 answer: what code page 936 lacks becomes "?".
    return text.encode("gbk", errors="replace")


def write(target, name, data):
    folder = ROOT / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))


TITLE = "【4K】测试视频：第1集 — 标题 🎬"
COVER = r"http:\u002F\u002Fi0.hdslb.com\u002Fbfs\u002Farchive\u002Fa.jpg"


def code_pages():
    write("code_pages_fuzzer", "utf8-title", TITLE.encode("utf-8"))
    write("code_pages_fuzzer", "cp936-title", cp936("测试视频：第1集 标题") + b"\x80")
    write("code_pages_fuzzer", "utf16-title", TITLE.encode("utf-16-le"))
    write("code_pages_fuzzer", "broken-utf8", b"ok \xe4\xb8 \xed\xa0\x80 \xf4\x90\x80\x80 \xc0\xaf end\xe6")
    write("code_pages_fuzzer", "nul-inside", "前\x00后".encode("utf-8"))


def text_search():
    page = cp936("<title>测试视频_哔哩哔哩</title>window.a=1;window.b=2")
    write("text_search_fuzzer", "markers", page + SEP + b"window." + SEP + b"0")
    write("text_search_fuzzer", "case", page + SEP + b"WINDOW.B" + SEP + b"5" + SEP + b"i")
    # "=" as the second byte of a double-byte character must not match.
    write("text_search_fuzzer", "trail-byte", b"\x81=\x82==" + SEP + b"=" + SEP + b"0")
    write("text_search_fuzzer", "cookies", b"a=1; b=2; ; c=3; " + SEP + b"; ")


# The pages below follow the layout of the test site (tests/support/fake_site.cpp):
# the real start markers, one script per state text, the real end of the state.
VIDEO_PAGE_MARKER = (
    'window.location.origin.replace("www","m")+"/video/"+window.location.href.match('
    '/(av[0-9]+)|bv1\\w+/g)[0]+window.location.search;window.location.href=e}}(),'
    'window.spmReportData={},window.reportConfig={sample:1,scrollTracker:!0,'
    'msgObjects:"spmReportData",errorTracker:!0,hasAbtest:!0,abtestPlatform:4}'
    '</script><script type="text/javascript">'
)
EPISODE_PAGE_MARKER = "window.__PGC_USERSTATE__="
PAGE_HEAD = '<!DOCTYPE html><html lang="zh-CN"><head><meta charset="UTF-8"><title>'
STATE_TAIL = (
    ";(function(){var s;(s=document.currentScript||document.scripts["
    "document.scripts.length-1]).parentNode.removeChild(s);}());</script>"
)
PAGE_FOOT = (
    '<div id="app"></div><script src="//s1.hdslb.com/bfs/static/player/main.js">'
    "</script></body></html>"
)


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def escape_slashes(text):
    # The site's serializer writes every "/" of the state as \u002F.
    return text.replace("/", "\\u002F")


def play_info(dash=True):
    qualities = [(80, "高清 1080P"), (64, "高清 720P"), (32, "清晰 480P"), (16, "流畅 360P")]
    data = {
        "from": "local", "result": "suee", "message": "", "quality": 80,
        "format": "dash" if dash else "flv", "timelength": 215321,
        "accept_format": "flv,flv720,flv480,mp4",
        "accept_description": [d for _, d in qualities],
        "accept_quality": [q for q, _ in qualities],
        "video_codecid": 7, "seek_param": "start", "seek_type": "offset",
    }
    if dash:
        def stream(number, codecs, bandwidth):
            url = "https://upos-sz-mirrorcos.bilivideo.com/upgcxcode/%d.m4s?e=ig8euxZM2rNcNbdl" % number
            return {"id": number, "baseUrl": url, "base_url": url, "backupUrl": [],
                    "bandwidth": bandwidth,
                    "mimeType": "audio/mp4" if codecs.startswith("mp4a") else "video/mp4",
                    "codecs": codecs,
                    "SegmentBase": {"Initialization": "0-1005", "indexRange": "1006-1581"},
                    "codecid": 12 if codecs.startswith("hev") else 7}
        data["dash"] = {"duration": 216, "minBufferTime": 1.5,
                        "video": [stream(80, "avc1.640032", 2085481), stream(80, "hev1.1.6.L150.90", 906285),
                                  stream(64, "avc1.640028", 1391237)],
                        "audio": [stream(30280, "mp4a.40.2", 319173)]}
    else:
        data["durl"] = [{"order": 1, "length": 215321, "size": 0,
                         "url": "https://upos-sz-mirrorcos.bilivideo.com/a.flv?deadline=1600000000",
                         "backup_url": []}]
    data["support_formats"] = [{"quality": q, "new_description": d} for q, d in qualities]
    return compact({"code": 0, "message": "0", "ttl": 1, "data": data})


def video_state():
    owner = {"mid": 9824766, "name": "测试UP主", "face": ""}
    video = {"bvid": "BV1xK4y1s7Ab", "aid": 328506254, "videos": 1, "tid": 17, "tname": "单机游戏",
             "pic": "http://i0.hdslb.com/bfs/archive/a.jpg", "title": TITLE,
             "pubdate": 1600000000, "desc": "简介：第一行\n第二行 'quoted' 100%", "duration": 216,
             "owner": owner, "cid": 245345678,
             "pages": [{"cid": 245345678, "page": 1, "part": TITLE}]}
    state = {"aid": 328506254, "bvid": "BV1xK4y1s7Ab", "p": 1, "episode": "",
             "videoData": video, "upData": owner}
    return escape_slashes(compact(state))


def episode_state():
    ep = {"id": 327107, "aid": 55012345, "bvid": "BV1g4411d7xK", "cid": 96011235, "title": "1",
          "titleFormat": "第1话", "longTitle": "开始的故事", "badge": ""}
    media = {"id": 28231846, "ssId": 33802, "title": "测试番剧", "evaluate": "评价：很好看。",
             "cover": "//i0.hdslb.com/bfs/bangumi/cover.png", "type": 1}
    return escape_slashes(compact({"epInfo": ep, "epList": [ep], "mediaInfo": media}))


def video_page(with_play_info=True, end_marker=True):
    page = PAGE_HEAD + TITLE + "_哔哩哔哩_bilibili</title></head><body>"
    page += "<script>!function(){var e;/(iPhone|Android|Mobile)/i.test(navigator.userAgent)&&(e="
    page += VIDEO_PAGE_MARKER
    page += 'window.__BILI_REPORT__={"spm_prefix":"333.788"}</script><script>'
    if with_play_info:
        page += "window.__playinfo__=" + play_info() + "</script><script>"
    page += "window.__INITIAL_STATE__=" + video_state()
    page += STATE_TAIL if end_marker else "</script>"
    return page + PAGE_FOOT


def episode_page():
    page = PAGE_HEAD + "测试番剧_番剧_bilibili</title></head><body><script>"
    page += EPISODE_PAGE_MARKER + '{"hasPay":false,"vipInfo":{"status":0}}</script><script>'
    page += "window.__playinfo__=" + play_info(dash=False) + "</script><script>"
    page += 'window.__BILI_CONFIG__={"show_bv":true}</script><script>'
    page += "window.__INITIAL_STATE__=" + episode_state() + STATE_TAIL
    return page + PAGE_FOOT


def page_state():
    write("page_state_fuzzer", "video-page", cp936(video_page()))
    write("page_state_fuzzer", "video-page-forced", cp936(video_page(with_play_info=False)))
    write("page_state_fuzzer", "video-page-no-end", cp936(video_page(end_marker=False)))
    write("page_state_fuzzer", "episode-page", cp936(episode_page()))


def text_between():
    page = cp936(video_page(with_play_info=False))
    write("text_between_fuzzer", "page-state", page + SEP + b"window.__INITIAL_STATE__=" + SEP + b";(function()")
    write("text_between_fuzzer", "quote-marker",
          cp936('<a title="标题">') + SEP + cp936("title=#引号") + SEP + cp936("#引号>") + SEP + b"-3")
    write("text_between_fuzzer", "case-start",
          cp936("<TITLE>一</TITLE><title>二</title>") + SEP + b"<title>" + SEP + b"</title>" + SEP + b"4" + SEP + b"i")
    # The left marker's first byte is the second byte of a double-byte character.
    write("text_between_fuzzer", "trail-byte", b"\x81=a=b</script>" + SEP + b"=" + SEP + b"</script>")


def json_document():
    write("json_document_fuzzer", "play-info", cp936(play_info()) + SEP + b"data.dash.video[1].codecs")
    # Real answers carry more members than the test site writes; past 16 members an
    # object is looked up through an index.
    wide = json.loads(play_info())
    wide["data"].update({"last_play_time": 0, "last_play_cid": 0, "high_format": None, "fnver": 0,
                         "fnval": 16, "video_project": True, "type": "DASH", "is_preview": 0,
                         "dolby": {"type": 0, "audio": None}})
    write("json_document_fuzzer", "play-info-wide", cp936(compact(wide)) + SEP + b"data.fnval")
    write("json_document_fuzzer", "play-info-durl", cp936(play_info(dash=False)) + SEP + b"data.durl[0].url")
    write("json_document_fuzzer", "video-state", cp936(video_state()) + SEP + b"videoData.pages[0].part")
    write("json_document_fuzzer", "episode-state", cp936(episode_state()) + SEP + b"epList[0].titleFormat")
    write("json_document_fuzzer", "root-array",
          b'[{"a":[[0,1,2],[3,4,5]]},-0.1e-7,1e21,123456789012,"\\u0000\\ud800\\u2400",true,null]'
          + SEP + b"[0].a[1][2]")
    write("json_document_fuzzer", "myinfo", b'{"code":-101,"message":"\xd5\xcb\xba\xc5\xce\xb4\xb5\xc7\xc2\xbc","ttl":1}'
          + SEP + b"code")


def headers():
    header_text = (
        "Date: Tue, 15 Dec 2026 03:00:00 GMT\r\n"
        "content-type: text/html; charset=utf-8\r\n"
        "transfer-encoding: chunked\r\n"
        "Set-Cookie: buvid3=0F5B9C2E-1A2B-4C3D-8E9F-0A1B2C3D4E5F167646infoc; path=/; "
        "expires=Wed, 15 Dec 2027 03:00:00 GMT; domain=.bilibili.com\r\n"
        "Set-Cookie: b_nut=1765767600; path=/; domain=.bilibili.com; expires=Wed, 15 Dec 2027 03:00:00 GMT\r\n"
        "Set-Cookie: CURRENT_QUALITY=deleted; Max-Age=0; path=/\r\n"
        "set-cookie: lower=ignored\r\n"
        "x-cache-webcdn: BYPASS from blzone02\r\n"
        "content-encoding: gzip\r\n"
    ).encode()
    write("header_texts_fuzzer", "response-headers", header_text)
    write("header_texts_fuzzer", "jar-and-response",
          b"CURRENT_FNVAL=16;SESSDATA=abc%2C1781319600%2Cdef12*c1;" + SEP + b"b_nut=1765767600; CURRENT_QUALITY=80; SESSDATA=deleted")
    write("header_texts_fuzzer", "full-width-spaces",
          cp936("\u3000a=1; ; b=二;\u3000") + SEP + cp936("b=deleted;a=\u3000一 ;  "))
    write("header_texts_fuzzer", "header-names",
          b"\r\nuser-agent: a-b\r\nx-CSRF-token:1\r\nno colon here\r\n\x81:\xa1-\r\nreferer: x:y")


def gunzip():
    page = video_page().encode("utf-8")
    write("gunzip_fuzzer", "video-page.gz", gzip.compress(page, mtime=0))
    write("gunzip_fuzzer", "episode-page.gz", gzip.compress(episode_page().encode("utf-8"), 9, mtime=0))
    write("gunzip_fuzzer", "two-members.gz", gzip.compress(b"first", mtime=0) + gzip.compress(b"second", mtime=0))
    write("gunzip_fuzzer", "cut-short.gz", gzip.compress(page, mtime=0)[:700])
    write("gunzip_fuzzer", "not-gzip", play_info().encode("utf-8")[:300])


def unescape():
    write("unescape_fuzzer", "cover", "http:\\u002F\\u002Fi0.hdslb.com\\u002Fbfs\\u002Farchive\\u002Fa.jpg")
    write("unescape_fuzzer", "episode-cover", "\\u002F\\u002Fi0.hdslb.com\\u002Fbfs\\u002Fbangumi\\u002Fcover.png")
    write("unescape_fuzzer", "escapes",
          cp936("a%2Cb %u4E2D\\x41\\101\\/\\\\'’{$}\r\n\\n%zz%") )
    write("unescape_fuzzer", "fallback", b"\rline\nbreak\\")


def percent_encoding():
    write("percent_encoding_fuzzer", "title", cp936(TITLE.replace(" 🎬", "") + " a/b_~"))
    write("percent_encoding_fuzzer", "encoded-title",
          b"%E3%80%90%34K%E3%80%91%B2%E2%CA%D4%09%25%")
    write("percent_encoding_fuzzer", "mixed", b"%6a%6A%0%00%G1 plain %")


def login_answers():
    # The passport host's answers as the fake passport sends them: body, then the
    # response header text.
    key = "8587cf8106a0b863c46d6bab913537f6"
    cookie = "31b2f6c1%2C1767225600%2Ca4f1e%2Ac2"
    def poll(code, message, url=""):
        return compact({"code": 0, "message": "0", "ttl": 1,
                        "data": {"url": url, "refresh_token": "", "timestamp": 0,
                                 "code": code, "message": message}})
    plain = b"Content-Type: application/json\r\n"
    write("login_answers_fuzzer", "generate",
          compact({"code": 0, "message": "0", "ttl": 1, "data": {
              "url": "https://passport.bilibili.com/h5-app/passport/login/scan?navhide=1&qrcode_key="
                     + key + "&from=", "qrcode_key": key}}).encode("utf-8") + SEP + plain)
    write("login_answers_fuzzer", "not-scanned", poll(86101, "未扫码").encode("utf-8") + SEP + plain)
    write("login_answers_fuzzer", "expired", poll(86038, "二维码已失效").encode("utf-8") + SEP + plain)
    # In the text "&" is written \u0026, as the site writes it.
    url = ("https://passport.biligame.com/crossDomain?DedeUserID=1\\u0026Expires=1767225600"
           "\\u0026SESSDATA=" + cookie + "\\u0026bili_jct=9f\\u0026gourl=https%3A%2F%2Fx")
    confirmed = poll(0, "", "URL").replace("URL", url).encode("utf-8")
    write("login_answers_fuzzer", "confirmed", confirmed + SEP +
          ("set-cookie: SESSDATA=" + cookie + "; Path=/; Domain=bilibili.com; HttpOnly; Secure\r\n"
           "Set-Cookie: bili_jct=9f; Path=/\r\n").encode("utf-8"))
    write("login_answers_fuzzer", "confirmed-url-only", confirmed + SEP + plain)
    write("login_answers_fuzzer", "refused", b'{"code":-400,"message":"bad"}' + SEP)


# Subtitles and chapters: the signed player answer and a track's body.
PLAYER_ANSWER = {"code": 0, "message": "0", "ttl": 1, "data": {
    "aid": 123456, "bvid": "BV1xx411c7XX", "cid": 654321, "need_login_subtitle": False,
    "subtitle": {"allow_submit": True, "lan": "zh-CN", "lan_doc": "中文（中国）", "subtitles": [
        {"id": 1234567890123456789, "id_str": "1234567890123456789", "lan": "zh-Hans",
         "lan_doc": "中文（简体）", "is_lock": True, "type": 0, "ai_type": 0, "ai_status": 0,
         "subtitle_url": "//aisubtitle.hdslb.com/bfs/subtitle/0a1b.json?auth_key=1725003260-r-0-m"},
        {"id": 1234567890123456790, "id_str": "1234567890123456790", "lan": "ai-zh",
         "lan_doc": "中文（自动生成）", "type": 1, "ai_type": 0, "ai_status": 2,
         "subtitle_url": "//aisubtitle.hdslb.com/bfs/ai_subtitle/prod/1?auth_key=k"}]},
    "view_points": [{"type": 2, "from": 0, "to": 42, "content": "开头", "imgUrl": ""},
                    {"type": 2, "from": 42, "to": 95.5, "content": "正文 = 1; #2", "imgUrl": ""}]}}


def subtitle_tracks():
    write("subtitle_tracks_fuzzer", "player-answer", compact(PLAYER_ANSWER))
    logged_out = {"code": 0, "message": "0", "ttl": 1, "data": {
        "need_login_subtitle": True, "subtitle": {"subtitles": []}, "view_points": []}}
    write("subtitle_tracks_fuzzer", "logged-out", compact(logged_out))
    write("subtitle_tracks_fuzzer", "voucher",
          compact({"code": -352, "message": "风控校验失败", "ttl": 1,
                   "data": {"v_voucher": "voucher_1"}}))
    write("subtitle_tracks_fuzzer", "odd-forms",
          '{"code":"0","data":{"subtitle":{"subtitles":[{"id":18446744073709551615,'
          '"lan":"../x","subtitle_url":"http://i0.hdslb.com/a"},{"id_str":"","lan":"ZH-hans",'
          '"subtitle_url":"https://a/b"}]},"view_points":[{"from":"12.5","to":1e-05}]}}')


def subtitle_body():
    body = {"font_size": 0.4, "font_color": "#FFFFFF", "background_alpha": 0.5,
            "background_color": "#9C27B0", "Stroke": "none",
            "body": [{"from": 0.068, "to": 3.081, "location": 2, "content": "第一行\n第二行"},
                     {"from": 3.2, "to": 5.0, "location": 2, "content": " \r\n…然后\r\n\r\n"},
                     {"from": 7200.0005, "to": 7199, "location": 2, "content": "backwards"}]}
    write("subtitle_body_fuzzer", "body", compact(body))
    ai = {"type": "AIsubtitle", "lang": "zh", "body": [
        {"from": -0.5, "to": "1.0685", "sid": 1, "music": 0.0, "content": "🎬 {\\an8}"},
        {"from": 1, "to": 2, "sid": 2, "content": ""}]}
    write("subtitle_body_fuzzer", "ai-body", compact(ai))
    write("subtitle_body_fuzzer", "refused", '{"code":-101,"message":"账号未登录","ttl":1}')


# Danmaku: protobuf written by hand here (the same wire format the library writes).
def varint(value):
    value &= (1 << 64) - 1
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def field(number, value):
    if isinstance(value, int):
        return varint(number << 3) + varint(value)
    data = value.encode("utf-8") if isinstance(value, str) else value
    return varint(number << 3 | 2) + varint(len(data)) + data


def elem(**fields):
    numbers = {"id": 1, "progress": 2, "mode": 3, "fontsize": 4, "color": 5, "midHash": 6,
               "content": 7, "ctime": 8, "weight": 9, "pool": 11, "idStr": 12, "attr": 13}
    return b"".join(field(numbers[name], value) for name, value in fields.items())


def danmaku_segment():
    elems = [
        elem(id=12345678901234567, progress=490191, mode=1, fontsize=25, color=0xFFFFFF,
             midHash="0a1b2c3d", content="第一条", ctime=1584268892, weight=10,
             idStr="12345678901234567"),
        elem(content="zero fields"),
        elem(id=9007199254740993, progress=61000, mode=5, fontsize=36, color=0xFE0302,
             content="顶部 {\\b1}", pool=1, attr=4),
        elem(progress=62000, mode=4, fontsize=18, content="底部\n两行", idStr="7"),
        elem(progress=63000, mode=6, content="reverse", id=8),
        elem(progress=64000, mode=8, pool=2, content="code"),
    ]
    reply = b"".join(field(1, e) for e in elems) + field(2, 0) + field(3, field(1, field(1, 5)))
    write("danmaku_segment_fuzzer", "segment", reply)
    write("danmaku_segment_fuzzer", "unknown-fields",
          field(1, elem(progress=1500, content="newer") + field(22, "{}") + field(24, 1)) +
          field(5, "https://i0.hdslb.com/bfs/dm/x.png"))
    write("danmaku_segment_fuzzer", "view",
          field(1, 1) + field(4, field(1, 360000) + field(2, 3)) + field(8, 12345))
    write("danmaku_segment_fuzzer", "refused", '{"code":-101,"message":"账号未登录","ttl":1}')
    write("danmaku_segment_fuzzer", "empty", b"")


def deflate(data, wbits):
    compressor = zlib.compressobj(9, zlib.DEFLATED, wbits)
    return compressor.compress(data) + compressor.flush()


def danmaku_xml():
    xml = ('<?xml version="1.0" encoding="UTF-8"?><i><chatserver>chat.bilibili.com</chatserver>'
           "<chatid>654321</chatid><mission>0</mission><maxlimit>1500</maxlimit><state>0</state>"
           "<real_name>0</real_name><source>e-r</source>"
           '<d p="490.19100,1,25,16777215,1584268892,0,0a1b2c3d,12345678901234567,10">第一条</d>'
           '<d p="0.0685,5,36,16646914,1584268893,1,ffffffff,12345678901234568">&amp; &lt;top&gt;</d>'
           '<d p="3.5,4,18,0,1,0,a,99,0">ctrl\x01&#x1;</d><d p="1.0,1,25">few</d></i>').encode("utf-8")
    write("danmaku_xml_fuzzer", "plain.xml", xml)
    write("danmaku_xml_fuzzer", "raw-deflate", deflate(xml, -15))
    write("danmaku_xml_fuzzer", "zlib", deflate(xml, 15))
    write("danmaku_xml_fuzzer", "gzip", deflate(xml, 31))
    write("danmaku_xml_fuzzer", "cut-short.xml", xml[:len(xml) // 2])
    write("danmaku_xml_fuzzer", "captcha.html",
          "<!DOCTYPE html><html><head><title>验证码_哔哩哔哩</title></head></html>")


def cover_addresses():
    target = "cover_address_fuzzer"
    write(target, "picture-host", "http://i0.hdslb.com/bfs/archive/a.jpg")
    write(target, "series-cover", "https://i2.hdslb.com/bfs/bangumi/image/b.png@100w")
    write(target, "own-origin", "http://127.0.0.1:5000/cover/a.png")
    write(target, "user-info", "http://i0.hdslb.com@evil.example/a.jpg")
    write(target, "backslash", "http://i0.hdslb.com\\@evil.example/a.jpg")
    write(target, "ipv6", "http://[::1]:5000/a.png")


def terminal_texts():
    target = "terminal_text_fuzzer"
    write(target, "title", TITLE)
    write(target, "colours", "\x1b[1;31m红\x1b[0m 标题\n第二行\t")
    write(target, "window-title", "a\x1b]0;owned\x07b\x1b]8;;http://x\x1b\\link")
    write(target, "c1", "a\u009b31mb\u009d0;x\u009cc\u0085".encode("utf-8"))
    write(target, "broken-utf8", b"ok \xe4\xb8 \xed\xa0\x80 \x9b1m \x7f\r end")


def envelope(data):
    return json.dumps({"code": 0, "message": "0", "ttl": 1, "data": data}, ensure_ascii=False)


def list_pages():
    t = "list_pages_fuzzer"
    media = {"id": 123456, "type": 2, "title": "收藏\u001b[2J", "page": 3, "attr": 0, "pubtime": 1595690513,
             "bv_id": "BV1xx411c7XX", "bvid": "BV1xx411c7XX", "upper": {"mid": 9000002}, "season": None}
    gone = dict(media, id=2, attr=9, title="已失效视频", bvid="BV1gone", bv_id="BV1gone")
    write(t, "favourites", envelope({"info": {"title": "我的收藏", "media_count": 45},
                                      "medias": [media, gone, dict(media, type=12)], "has_more": True}))
    write(t, "favourites-empty", envelope({"info": {"title": "x", "media_count": 0}, "medias": None,
                                            "has_more": False}))
    write(t, "folders", envelope({"count": 2, "list": [{"id": 1052622027, "attr": 22},
                                                       {"id": 1052621927, "attr": 1}]}))
    write(t, "uploads", envelope({"list": {"vlist": [{"aid": 1, "bvid": "BV1up1", "title": "a",
                                                      "created": 1605844817}]},
                                  "page": {"pn": 1, "ps": 30, "count": 176}, "is_risk": False}))
    write(t, "archives", envelope({"archives": [{"aid": 1125899906842624123, "bvid": "", "title": "t",
                                                  "pubdate": 1656651236}],
                                    "page": {"page_num": 1, "page_size": 30, "total": 31},
                                    "meta": {"name": "合集"}}))
    write(t, "watch-later", envelope({"count": 1, "list": [{"aid": 1, "bvid": "BV1wl", "cid": 35306865840,
                                                             "videos": 2, "title": "x", "pubdate": 5}]}))
    write(t, "season", json.dumps({"code": 0, "message": "success", "result": {
        "title": "名侦探", "episodes": [{"id": 606591, "aid": 300876247, "bvid": "BV1pf4y1o7Kj",
                                      "cid": 772096113, "title": "1", "long_title": "瞒天过海"}]}},
        ensure_ascii=False))
    write(t, "view-collection", envelope({"bvid": "BV1b", "ugc_season": {
        "id": 800001, "title": "合集", "mid": 9000001, "ep_count": 2, "sections": [
            {"episodes": [{"aid": 1, "bvid": "BV1a", "title": "one", "arc": {"pubdate": 100},
                           "page": {"cid": 11}}]}]}}))
    write(t, "refused", '{"code":-352,"message":"风控校验失败","ttl":1,"data":{"v_voucher":"voucher_1"}}')
    write(t, "captcha", "<!DOCTYPE html><title>验证码_哔哩哔哩</title>")


def list_input():
    t = "list_input_fuzzer"
    for name, text in [
        ("favlist", "https://space.bilibili.com/9000001/favlist?fid=1234567801&ftype=create"),
        ("default-folder", "space.bilibili.com/9000001/favlist"),
        ("ml", "ml1234567801"),
        ("play-all", "https://www.bilibili.com/list/ml5?oid=1&bvid=BV1xx411c7XX"),
        ("uploads", "https://space.bilibili.com/9000001/upload/video"),
        ("uid", "UID:9000001"),
        ("collection", "https://space.bilibili.com/9000001/lists/800001?type=season"),
        ("series-old", "https://space.bilibili.com/9000001/channel/seriesdetail?sid=700001"),
        ("medialist", "https://www.bilibili.com/medialist/play/9?business=space_collection&business_id=8"),
        ("watchlater", "https://www.bilibili.com/watchlater/#/list"),
        ("share", "【我的收藏-哔哩哔哩】 https://space.bilibili.com/9/favlist?fid=77这是分享"),
        ("date", "2024-02-29"),
        ("bad-date", "2023-02-29"),
    ]:
        write(t, name, text)


def twin_stream(number, codecs, bandwidth, camel=True, snake=True):
    # A DASH entry of a real answer: both spellings of the twin fields, or one.
    url = "https://upos-sz-mirrorcos.bilivideo.com/upgcxcode/%d.m4s?e=ig8euxZM2rNcNbdl\u0026uparams=e,deadline" % number
    audio = codecs.startswith("mp4a")
    entry = {"id": number, "bandwidth": bandwidth, "codecs": codecs,
             "width": 0 if audio else 1920, "height": 0 if audio else 1080, "sar": "" if audio else "1:1",
             "codecid": 0 if audio else (12 if codecs.startswith("hev") else 7)}
    if camel:
        entry.update({"baseUrl": url, "backupUrl": [url.replace("cos", "hw")],
                      "frameRate": "" if audio else "29.412",
                      "SegmentBase": {"Initialization": "0-1005", "indexRange": "1006-1581"}})
    if snake:
        entry.update({"base_url": url, "backup_url": [url.replace("cos", "hw")],
                      "frame_rate": "" if audio else "29.412",
                      "segment_base": {"initialization": "0-1005", "index_range": "1006-1581"}})
    return entry


def visitor_answer(envelope="data"):
    qualities = [(120, "超清 4K"), (116, "高清 1080P60"), (80, "高清 1080P"), (64, "高清 720P"),
                 (32, "清晰 480P"), (16, "流畅 360P")]
    payload = {
        "from": "local", "result": "suee", "message": "", "quality": 64, "format": "flv720",
        "timelength": 346495, "accept_format": "hdflv2,hdflv2,flv_p60,flv,flv720,flv480,mp4",
        "accept_description": [d for _, d in qualities], "accept_quality": [q for q, _ in qualities],
        "video_codecid": 7,
        "dash": {"duration": 347, "minBufferTime": 1.5, "min_buffer_time": 1.5,
                 "video": [twin_stream(80, "hev1.1.6.L150.90", 971000), twin_stream(80, "avc1.640032", 2600000, snake=False),
                           twin_stream(64, "avc1.64001F", 1391237, camel=False), twin_stream(64, "hev1.1.6.L120.90", 600000)],
                 "audio": [twin_stream(30232, "mp4a.40.2", 134558), twin_stream(30280, "mp4a.40.2", 319173),
                           twin_stream(30216, "mp4a.40.5", 67133)],
                 "dolby": {"type": 0, "audio": None}, "flac": None},
        "support_formats": [{"quality": 120, "need_vip": True, "codecs": None},
                            {"quality": 116, "need_login": True, "codecs": []},
                            {"quality": 80, "codecs": ["avc1.640032", "hev1.1.6.L150.90"]}],
        "last_play_cid": 0, "view_info": None,
    }
    if envelope == "result":
        payload.update({"code": 0, "is_preview": 0, "type": "DASH"})
        return compact({"code": 0, "message": "success", "result": payload})
    return compact({"code": 0, "message": "0", "ttl": 1, "data": payload})


def play_answer():
    write("play_answer_fuzzer", "page-dash", play_info())
    write("play_answer_fuzzer", "page-single", play_info(dash=False))
    write("play_answer_fuzzer", "visitor-twins", visitor_answer())
    write("play_answer_fuzzer", "pgc-result", visitor_answer("result"))
    write("play_answer_fuzzer", "segments", compact({"code": 0, "message": "0", "ttl": 1, "data": {
        "quality": 64, "timelength": 1457624, "accept_quality": [80, 64],
        "accept_description": ["高清 1080P", 64.5],
        "durl": [{"order": 2, "length": 364395, "size": "23694756", "url": "http://up.example/123498-2-15.flv",
                  "backup_url": None},
                 {"order": 1, "length": 364417, "size": 23018310, "ahead": "", "vhead": "",
                  "url": "http://up.example/123498-1-15.flv", "backup_url": ["http://bk.example/1.flv"]}]}}))
    write("play_answer_fuzzer", "refused", '{"code":-10403,"message":"抱歉您所在地区不可观看！"}')


def item_reference():
    pages = [{"cid": 35306865841, "page": 2, "part": "下"}, {"cid": 35306865840, "page": 1, "part": "上"}]
    write("item_reference_fuzzer", "view", compact({"code": 0, "message": "0", "ttl": 1, "data": {
        "bvid": "BV1xx411c7XX", "aid": 2251799813685247, "cid": 35306865840, "pages": pages,
        "stat": {"view": 52013, "danmaku": "6613"},
        "subtitle": {"allow_submit": False, "list": [
            {"id": 1234567890123456789, "id_str": "1234567890123456789", "lan": "zh-CN"}]}}}))
    write("item_reference_fuzzer", "view-old", compact({"code": 0, "message": "0", "ttl": 1, "data": {
        "View": {"bvid": "", "aid": 170001, "cid": "279786", "pages": []}}}))
    write("item_reference_fuzzer", "video-state", video_state())
    write("item_reference_fuzzer", "episode-state", episode_state())
    episodes = [{"id": 606591, "aid": 300876247, "bvid": "BV1pf4y1o7Kj", "cid": 35306865840,
                 "title": "1", "long_title": "瞒天过海", "stat": {"danmakus": 77}},
                {"ep_id": 606592, "id": 606592, "aid": 170001, "bvid": "", "cid": 3, "title": "2"},
                {"id": 1.2345678901234568e18, "id_str": "1234567890123456789", "cid": 4, "title": "PV"}]
    write("item_reference_fuzzer", "season", compact({"code": 0, "message": "success", "result": {
        "season_id": 42290, "title": "名侦探", "episodes": episodes,
        "section": [{"type": 1, "episodes": [{"id": 700001, "cid": 0, "link": "https://www.bilibili.com/video/BV1xx411c7XX"}]}]}}))
    write("item_reference_fuzzer", "refused", '{"code":-352,"message":"风控校验失败","ttl":1,"data":{"v_voucher":"voucher_1"}}')


def job_choices_text():
    t = "job_choices_text_fuzzer"
    # As the download list keeps a row's choices, and as other versions may have.
    write(t, "all", "connections=6;codec=avc;folder=%2Fhome%2Fu%2F%E8%A7%86%E9%A2%91%3Bx%3Dy;overwrite=0")
    write(t, "defaults", "codec=hevc;overwrite=1")
    write(t, "newer-keys", "subtitles=1;danmaku=ass;connections=99;codec=vp9;folder=relative")
    write(t, "broken", b";;=;folder=/a\x00b;connections=-3;overwrite=yes;%;folder=%2F%00")


def network_settings():
    t = "network_settings_fuzzer"
    # text, then user, password and host of a proxy with a login.
    write(t, "proxy", b"socks5h://me:pa%40ss@127.0.0.1:1080/" + SEP + b"me" + SEP + b"p@ss:w" + SEP + b"proxy:3128")
    write(t, "bare-proxy", b"proxy.example:3128" + SEP + SEP + b"x" + SEP + b"h")
    write(t, "mirror", b"upos-sz-mirrorcos.bilivideo.com" + SEP + b"a://b" + SEP + b"pw" + SEP + b"[::1]:8080")
    write(t, "mirror-port", b"127.0.0.1:8081")
    write(t, "rate", b"2.5M")
    write(t, "rate-plain", b"999999999999.999")


def item_facts():
    pages = [{"cid": 35306865841, "page": 2, "part": "下 🎬", "duration": 95},
             {"cid": 35306865840, "page": 1, "part": "上", "duration": 216}]
    view = {"code": 0, "message": "0", "ttl": 1, "data": {
        "bvid": "BV1xx411c7XX", "aid": 2251799813685247, "cid": 35306865840, "videos": 2,
        "title": TITLE, "desc": "第一行\n第二行 = ; # \\", "pic": "http://i0.hdslb.com/bfs/archive/a.jpg",
        "pubdate": 1600000000, "duration": 311, "owner": {"mid": 1, "name": "测试UP主"},
        "ugc_season": {"id": 1, "title": "合集"}, "pages": pages}}
    write("item_facts_fuzzer", "view-second-page", compact(view).encode("utf-8") + SEP + SEP + b"2")
    old = {"code": 0, "data": {"View": {"aid": "170001", "cid": 279786, "title": "旧",
                                        "duration": 9223372036854775807, "pubdate": -1}}}
    write("item_facts_fuzzer", "view-nested-huge", compact(old).encode("utf-8") + SEP + SEP + b"1")
    season = {"code": 0, "message": "success", "result": {
        "season_id": 42290, "title": "名侦探", "season_title": "第一季", "evaluate": "简介",
        "cover": "https://i0.hdslb.com/bfs/bangumi/s.png", "up_info": {"uname": "官方"},
        "episodes": [{"id": 606591, "aid": 300876247, "cid": 35306865840, "title": "1",
                      "long_title": "瞒天过海", "cover": "http://i0.hdslb.com/bfs/e.jpg",
                      "pub_time": 1600000000, "duration": 1420000}],
        "section": [{"episodes": [{"id": 700001, "aid": 2, "cid": 3, "title": "PV", "duration": -5}]}]}}
    body = compact(season).encode("utf-8")
    write("item_facts_fuzzer", "season-main", body + SEP + b"606591")
    write("item_facts_fuzzer", "season-section", body + SEP + b"700001")
    write("item_facts_fuzzer", "refused",
          '{"code":-404,"message":"啥都木有","ttl":1}'.encode("utf-8") + SEP + b"1" + SEP + b"1")


def main():
    code_pages()
    text_search()
    page_state()
    text_between()
    json_document()
    headers()
    gunzip()
    unescape()
    percent_encoding()
    login_answers()
    subtitle_tracks()
    subtitle_body()
    danmaku_segment()
    danmaku_xml()
    cover_addresses()
    terminal_texts()
    list_pages()
    list_input()
    play_answer()
    item_reference()
    job_choices_text()
    network_settings()
    item_facts()


if __name__ == "__main__":
    main()
