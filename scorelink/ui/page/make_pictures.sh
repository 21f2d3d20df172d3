#!/bin/sh
# Remakes the login page's pictures (JPEG, sizes fixed by the page) from Debian packages:
# ImageMagick draws them, WenQuanYi Zen Hei sets the Chinese captions. The pictures are
# committed; run this only to change the artwork.
set -eu
here=$(cd "$(dirname "$0")" && pwd)

have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
need=
for p in imagemagick fonts-wqy-zenhei fontconfig; do have_pkg "$p" || need="$need $p"; done
if [ -n "$need" ]; then
  SUDO=
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $need
fi

# ImageMagick's own convert, even where another program of that name comes first on PATH.
im=${CONVERT:-/usr/bin/convert}
font=$(fc-match -f '%{file}' 'WenQuanYi Zen Hei')

# jpeg NAME ARGS...: draws ARGS and writes NAME beside this script. Same bytes on every run:
# no time stamps or profiles, fixed quality and sampling.
jpeg() {
  name=$1; shift
  "$im" "$@" -strip -quality 90 -sampling-factor 2x2 -interlace none "$here/$name"
}

orange='#FF9900'
dark='#7A1E00'
red='#C8161D'

# Header banner: the service's title over a red-to-orange sweep, the operator's mark at the right.
jpeg LOGIN_1_03.JPG -size 770x78 gradient:"$dark"-"$orange" -rotate -90 -resize '770x78!' \
  -fill '#FFFFFF' -font "$font" -pointsize 34 -gravity west -annotate +28+0 '游 戏 积 分 登 陆' \
  -fill none -stroke '#FFE2B0' -strokewidth 2 -draw 'roundrectangle 600,16 744,62 10,10' -stroke none \
  -fill '#FFE2B0' -pointsize 18 -gravity east -annotate +38-8 '积分服务' \
  -pointsize 12 -annotate +40+14 'SCORE  SERVICE'

# Thin rules above and below the introduction.
jpeg LOGIN_1_05.JPG -size 770x2 xc:"$dark"
jpeg LOGIN_1_09.JPG -size 770x2 xc:"$dark"

# Strips around the introduction.
jpeg LOGIN_1_06.JPG -size 770x23 gradient:'#FFE2B0'-"$orange" \
  -fill "$dark" -font "$font" -pointsize 14 -gravity west -annotate +18+0 '■ 游戏介绍'
jpeg LOGIN_1_08.JPG -size 770x23 gradient:"$orange"-'#FFE2B0'

# Introduction: a trophy drawn at the left, a few lines about the service at the right.
jpeg LOGIN_1_07.JPG -size 770x192 xc:'#FFF6E8' \
  -fill '#FFE2B0' -draw 'roundrectangle 16,14 226,178 12,12' \
  -fill '#E8A317' -draw 'ellipse 121,70 52,44 0,180' -draw 'rectangle 69,30 173,70' \
  -fill none -stroke '#E8A317' -strokewidth 8 -draw 'arc 45,40 95,90 90,270' -draw 'arc 147,40 197,90 270,90' \
  -stroke none -fill '#C98A0E' -draw 'rectangle 111,112 131,142' -draw 'rectangle 86,142 156,156' \
  -fill "$red" -draw 'polygon 121,44 128,62 147,62 132,73 138,91 121,80 104,91 110,73 95,62 114,62' \
  -fill "$dark" -font "$font" -pointsize 22 -annotate +256+44 '登录后，您的每一个成绩都记入积分' \
  -fill '#333333' -pointsize 15 \
  -annotate +258+82 '· 用您的帐号登录，游戏会把成绩上传到积分服务器。' \
  -annotate +258+108 '· 还没有帐号？点击“注 册”，填写用户名、密码和 E-Mail。' \
  -annotate +258+134 '· 点击“积分查询”，在网页上查看您的积分记录。' \
  -annotate +258+160 '· 不想登录？点击“PLAY NOW”直接开始游戏。'

# Footer.
jpeg LOGIN_1_12.JPG -size 770x21 xc:"$dark" \
  -fill '#FFE2B0' -font "$font" -pointsize 12 -gravity center -annotate +0+0 '积分服务 · 登录帐号只用于记录您的游戏成绩'

# Panel 0: an invitation to log in or register.
jpeg PIC.JPG -size 703x88 gradient:'#FFE2B0'-"$orange" \
  -fill none -stroke "$dark" -strokewidth 2 -draw 'roundrectangle 4,4 698,83 12,12' -stroke none \
  -fill "$dark" -font "$font" -pointsize 24 -gravity center -annotate +0-12 '欢迎来到积分世界' \
  -fill '#5A1600' -pointsize 14 -annotate +0+20 '请点击上方的“登 陆”或“注 册”按钮'

# Picture buttons: red normally, black under the mouse; the caption is part of the picture.
button() {  # name width caption face-colour caption-colour
  jpeg "$1" -size "$2x31" xc:"$orange" \
    -fill "$4" -stroke '#FFE2B0' -strokewidth 1 -draw "roundrectangle 1,1 $(($2 - 2)),29 8,8" -stroke none \
    -fill "$5" -font "$font" -pointsize 16 -gravity center -annotate +0+0 "$3"
}
for pair in '01:登 陆' '02:注 册' '03:积分查询' '04:PLAY NOW'; do
  n=${pair%%:*}
  caption=${pair#*:}
  button "BT_${n}_RED.JPG" 125 "$caption" "$red" '#FFFFFF'
  button "BT_${n}_BLACK.JPG" 125 "$caption" '#1A1A1A' '#FFCC33'
done
button BT_05.JPG 95 '提 交' "$red" '#FFFFFF'
button BT_06.JPG 95 '重 填' '#8A8A8A' '#FFFFFF'
