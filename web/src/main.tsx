import { RouterProvider } from "@tanstack/react-router";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { suppressContextMenu } from "./lib/contextMenu";
import { createAppRouter } from "./router";
import "./index.css";

// The window opens on the entry file itself; the library lives at "/".
if (window.location.pathname === "/index.html") {
  window.history.replaceState(
    window.history.state,
    "",
    `/${window.location.search}${window.location.hash}`,
  );
}

const router = createAppRouter();

suppressContextMenu(document);

const root = document.getElementById("root");
if (!root) throw new Error("The entry page has no #root element");
createRoot(root).render(
  <StrictMode>
    <RouterProvider router={router} />
  </StrictMode>,
);
