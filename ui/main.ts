import { startApp } from "./shell/app";

startApp(document.getElementById("app"));
// The first frame that shows the interface; start-up measurements read this mark.
requestAnimationFrame(() => performance.mark("first-frame"));
