<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>地图选点</title>
<style>
html, body { margin: 0; height: 100%; font-family: sans-serif; color: #454545; font-size: 14px; background: #fff; }
#bar { display: flex; align-items: center; gap: 8px; padding: 8px 10px; border-bottom: 1px solid #ececec; }
#bar button { border: 1px solid #009e6f; background: #fff; color: #009e6f; border-radius: 4px; padding: 4px 10px; font-size: 14px; }
#bar button.on { background: #009e6f; color: #fff; }
#bar a { margin-left: auto; color: #b0b0b0; font-size: 12px; text-decoration: none; }
#map { display: block; width: 100%; touch-action: none; background: #f4f1ea; }
#picked { padding: 8px 10px; min-height: 20px; border-top: 1px solid #ececec; }
</style>
</head>
<body>
<!-- The sample area drawn from map/sample-area.json. A tap on the map picks the point and sends
     {"address", "lnglat"} to the app as a "json:" link, the latitude first in "lnglat". -->
<div id="bar">
  <button id="city-hz" class="on">杭州</button>
  <button id="city-hf">合肥</button>
  <a id="broken" href="#">坐标缺失的点</a>
</div>
<canvas id="map"></canvas>
<div id="picked">点按地图选择地点</div>
<script>
var areas = {
  hz: { city: "杭州市", south: 30.20, north: 30.32, west: 120.13, east: 120.24 },
  hf: { city: "合肥市", south: 31.817, north: 31.841, west: 117.297, east: 117.338 }
};
var area = areas.hz;
var geo = { roads: [], places: [] };
var picked = null;
var canvas = document.getElementById("map");
var ctx = canvas.getContext("2d");

function send(message) {
  location.href = "json:" + encodeURIComponent(JSON.stringify(message));
}

// Web Mercator y of a latitude, so the page and the app's map agree on shapes.
function mercY(lat) {
  var r = lat * Math.PI / 180;
  return Math.log(Math.tan(Math.PI / 4 + r / 2));
}
function toPixel(lat, lon) {
  var x = (lon - area.west) / (area.east - area.west) * canvas.width;
  var y = (mercY(area.north) - mercY(lat)) / (mercY(area.north) - mercY(area.south)) * canvas.height;
  return [x, y];
}
function toCoordinate(x, y) {
  var lon = area.west + x / canvas.width * (area.east - area.west);
  var m = mercY(area.north) - y / canvas.height * (mercY(area.north) - mercY(area.south));
  var lat = (2 * Math.atan(Math.exp(m)) - Math.PI / 2) * 180 / Math.PI;
  return [lat, lon];
}
function metres(a, b) {
  var k = Math.PI / 180, R = 6371000;
  var dy = (b[0] - a[0]) * k * R, dx = (b[1] - a[1]) * k * R * Math.cos((a[0] + b[0]) / 2 * k);
  return Math.sqrt(dx * dx + dy * dy);
}

// The nearest place within 150 m, else the nearest road within 300 m, in the area's city.
function addressAt(lat, lon) {
  var best = null, bestD = 150;
  geo.places.forEach(function (p) {
    var d = metres([lat, lon], [p.lat, p.lon]);
    if (d < bestD) { bestD = d; best = p.name; }
  });
  if (best) return area.city + best;
  var road = null, roadD = 300;
  geo.roads.forEach(function (r) {
    for (var i = 0; i < r.points.length; i++) {
      var d = metres([lat, lon], r.points[i]);
      if (d < roadD) { roadD = d; road = r.name; }
    }
  });
  return area.city + (road || "未命名地点");
}

function draw() {
  canvas.width = canvas.clientWidth;
  canvas.height = Math.max(240, window.innerHeight - canvas.offsetTop - 40);
  ctx.fillStyle = "#f4f1ea";
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  geo.roads.forEach(function (r) {
    ctx.strokeStyle = r.kind === "main" ? "#f2b84b" : r.kind === "path" ? "#9ccc65" : "#ffffff";
    ctx.lineWidth = r.kind === "main" ? 6 : 4;
    ctx.beginPath();
    r.points.forEach(function (pt, i) {
      var p = toPixel(pt[0], pt[1]);
      if (i === 0) ctx.moveTo(p[0], p[1]); else ctx.lineTo(p[0], p[1]);
    });
    ctx.stroke();
  });
  ctx.font = "12px sans-serif";
  geo.places.forEach(function (pl) {
    var p = toPixel(pl.lat, pl.lon);
    ctx.fillStyle = pl.kind === "hall" ? "#009e6f" : "#8d8d8d";
    ctx.beginPath();
    ctx.arc(p[0], p[1], 4, 0, 2 * Math.PI);
    ctx.fill();
    ctx.fillText(pl.name, p[0] + 6, p[1] + 4);
  });
  if (picked) {
    var q = toPixel(picked[0], picked[1]);
    ctx.fillStyle = "#e53935";
    ctx.beginPath();
    ctx.arc(q[0], q[1] - 10, 7, 0, 2 * Math.PI);
    ctx.moveTo(q[0] - 5, q[1] - 6);
    ctx.lineTo(q[0], q[1]);
    ctx.lineTo(q[0] + 5, q[1] - 6);
    ctx.fill();
  }
}

function choose(key) {
  area = areas[key];
  picked = null;
  document.getElementById("city-hz").className = key === "hz" ? "on" : "";
  document.getElementById("city-hf").className = key === "hf" ? "on" : "";
  draw();
}

canvas.addEventListener("click", function (event) {
  var box = canvas.getBoundingClientRect();
  picked = toCoordinate(event.clientX - box.left, event.clientY - box.top);
  var address = addressAt(picked[0], picked[1]);
  document.getElementById("picked").textContent = address + "（" + picked[0].toFixed(6) + ", " + picked[1].toFixed(6) + "）";
  draw();
  send({ address: address, lnglat: picked[0].toFixed(6) + "," + picked[1].toFixed(6) });
});
document.getElementById("city-hz").addEventListener("click", function () { choose("hz"); });
document.getElementById("city-hf").addEventListener("click", function () { choose("hf"); });
// A malformed message: "lnglat" with three parts, which the app ignores.
document.getElementById("broken").addEventListener("click", function (event) {
  event.preventDefault();
  send({ address: area.city + "坐标缺失的点", lnglat: "31.8,117.2,0" });
});
window.addEventListener("resize", draw);

var request = new XMLHttpRequest();
request.open("GET", "sample-area.json");
request.onload = function () {
  try { geo = JSON.parse(request.responseText); } catch (e) { geo = { roads: [], places: [] }; }
  geo.roads = Array.isArray(geo.roads) ? geo.roads : [];
  geo.places = Array.isArray(geo.places) ? geo.places : [];
  draw();
};
request.send();
draw();
</script>
</body>
</html>
