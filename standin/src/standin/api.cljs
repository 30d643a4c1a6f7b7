(ns standin.api
  "The API methods the stand-in answers, computed from the loaded graph the way Logseq 0.10's
  plugin API computes them. Each method takes the graph, the spelling and the request's args (a
  JS array) and returns a JS value ready for JSON.stringify. A call Logseq would refuse throws
  an api-error, which the server answers as {\"error\": message}."
  (:require [cljs.reader :as reader]
            [clojure.string :as str]
            [datascript.core :as d]
            [standin.convert :as convert]
            [standin.outline :as outline]))

(defn api-error [message] (ex-info message {:api-error true}))

(defn api-error? [e] (boolean (:api-error (ex-data e))))

;; ---------------------------------------------------------------------------------------------
;; Entities

(defn- uuid-text? [x] (and (string? x) (re-matches outline/uuid-pattern x)))

(defn- entity-id? [x] (and (js/Number.isSafeInteger x) (pos? x)))

(defn- entity-by-uuid [db text]
  (d/entity db [:block/uuid (uuid (str/lower-case text))]))

(defn- page-entity
  "The page an argument names: a page name (any letter case), an entity id or a page uuid."
  [db x]
  (let [e (cond
            (entity-id? x) (d/entity db x)
            (number? x) nil
            (uuid-text? x) (entity-by-uuid db x)
            (string? x) (d/entity db [:block/name (str/lower-case (str/trim x))])
            :else (throw (api-error "expected a page name, an entity id or a uuid")))]
    (when (:block/name e) e)))

(defn- block-entity
  "The block an argument names: a block uuid or an entity id; pages are no blocks."
  [db x]
  (let [e (cond
            (entity-id? x) (d/entity db x)
            (number? x) nil
            (uuid-text? x) (entity-by-uuid db x)
            (string? x) (throw (api-error (str "Invalid block uuid: " x)))
            :else (throw (api-error "expected a block uuid or an entity id")))]
    (when (and (:block/uuid e) (not (:block/name e))) e)))

(defn- pull [db eid] (d/pull db '[*] eid))

(defn- block-tree
  "A block with all its descendants nested under :block/children."
  [{:keys [db children] :as graph} eid]
  (assoc (pull db eid) :block/children (mapv #(block-tree graph %) (or (.get children eid) []))))

(defn- with-child-uuids
  "A block with its direct children named by uuid, as Logseq lists them when the children were
  not asked for: [[\"uuid\" \"…\"] …]."
  [{:keys [db children]} eid]
  (assoc (pull db eid) :block/children
         (mapv (fn [c] [:uuid (:block/uuid (d/entity db c))]) (or (.get children eid) []))))

(def ^:private alias-rules
  '[[(alias-link ?a ?b) [?a :block/alias ?b]]
    [(alias-link ?a ?b) [?b :block/alias ?a]]])

(defn- alias-group
  "A page's alias group: the page and the pages one or two alias links away from it, either way
  (so two aliases of one page are in each other's group)."
  [db eid]
  (conj (set (d/q '[:find [?m ...] :in $ % ?start
                    :where (or-join [?start ?m] (alias-link ?start ?m) (and (alias-link ?start ?x) (alias-link ?x ?m)))]
                  db alias-rules eid))
        eid))

;; ---------------------------------------------------------------------------------------------
;; Arguments

(defn- arg [args i] (when (< i (.-length args)) (aget args i)))

(defn- required-arg [args i what]
  (let [x (arg args i)]
    (when (nil? x) (throw (api-error (str "missing argument: " what))))
    x))

(defn- current-setting [graph k] (get-in graph [:current k]))

;; ---------------------------------------------------------------------------------------------
;; Methods

(defn- get-page [{:keys [db]} args]
  (some->> (page-entity db (required-arg args 0 "page")) :db/id (pull db) convert/editor-json))

(defn- get-all-pages [{:keys [db]} _args]
  (->> (d/datoms db :aevt :block/name)
       (map :e)
       sort
       (map #(pull db %))
       convert/editor-json))

(defn- get-page-blocks-tree [{:keys [db children] :as graph} args]
  (when-let [page (page-entity db (required-arg args 0 "page"))]
    (convert/editor-json (mapv #(block-tree graph %) (or (.get children (:db/id page)) [])))))

(defn- get-page-linked-references
  "The blocks whose path refs hold the page or one of its aliases, grouped by the page they are
  on, in page and block order; the blocks on the page and its aliases are left out. A page that
  nobody references answers [] (an empty answer, not \"no answer\")."
  [{:keys [db]} args]
  (when-let [page (page-entity db (required-arg args 0 "page"))]
    (let [group (alias-group db (:db/id page))
          blocks (->> (d/q '[:find [?b ...] :in $ [?ref ...] :where [?b :block/path-refs ?ref]] db group)
                      sort
                      (map #(d/pull db '[* {:block/page [:db/id :block/name :block/original-name
                                                         :block/journal? :block/journal-day]}] %))
                      (remove #(contains? group (get-in % [:block/page :db/id]))))
          groups (->> blocks
                      (group-by #(get-in % [:block/page :db/id]))
                      (sort-by key)
                      (map (fn [[_ bs]] [(:block/page (first bs)) (vec bs)])))]
      (convert/editor-json (vec groups)))))

(defn- get-block [{:keys [db] :as graph} args]
  (when-let [block (block-entity db (required-arg args 0 "block"))]
    (let [opts (arg args 1)
          include-children? (and (some? opts) (true? (aget opts "includeChildren")))]
      (convert/editor-json (if include-children?
                             (block-tree graph (:db/id block))
                             (with-child-uuids graph (:db/id block)))))))

(defn- get-current-page
  "The page in view; zoomed into a block, Logseq answers that block instead."
  [{:keys [db] :as graph} _args]
  (when-let [current (current-setting graph "currentPage")]
    (if-let [page (page-entity db current)]
      (convert/editor-json (pull db (:db/id page)))
      (when (uuid-text? current)
        (some->> (block-entity db current) :db/id (pull db) convert/editor-json)))))

(defn- get-current-block [{:keys [db] :as graph} _args]
  (when-let [current (current-setting graph "currentBlock")]
    (some->> (block-entity db current) :db/id (with-child-uuids graph) convert/editor-json)))

(defn- get-selected-blocks
  "The selected blocks, or null when nothing is selected (Logseq never answers an empty list)."
  [{:keys [db] :as graph} _args]
  (let [blocks (keep #(some->> (block-entity db %) :db/id (pull db))
                     (current-setting graph "selectedBlocks"))]
    (when (seq blocks) (convert/editor-json (vec blocks)))))

(defn- get-current-graph [{:keys [graph]} _args]
  (when graph
    (let [{:strs [name path]} graph]
      #js {"url" (str "logseq_local_" path) "name" name "path" path})))

(defn- read-edn [text what]
  (try
    (reader/read-string text)
    (catch :default e (throw (api-error (str "cannot read " what " as EDN: " (ex-message e)))))))

(defn- datascript-query
  "Reads the query and each input as EDN and runs the query with the inputs after the database."
  [{:keys [db]} args spelling]
  (let [query (required-arg args 0 "query")
        _ (when-not (string? query) (throw (api-error "the query must be a string of EDN")))
        inputs (map-indexed (fn [i x] (if (string? x) (read-edn x (str "input " (inc i))) (js->clj x)))
                            (rest (seq args)))
        parsed (read-edn query "the query")
        result (try
                 (apply d/q parsed db inputs)
                 (catch :default e (throw (api-error (str "query failed: " (ex-message e))))))]
    (convert/query-json result spelling)))

(def methods
  "Method name → (fn [graph args spelling] answer)."
  {"logseq.DB.datascriptQuery" datascript-query
   "logseq.Editor.getPage" (fn [g a _] (get-page g a))
   "logseq.Editor.getAllPages" (fn [g a _] (get-all-pages g a))
   "logseq.Editor.getPageBlocksTree" (fn [g a _] (get-page-blocks-tree g a))
   "logseq.Editor.getPageLinkedReferences" (fn [g a _] (get-page-linked-references g a))
   "logseq.Editor.getBlock" (fn [g a _] (get-block g a))
   "logseq.Editor.getCurrentPage" (fn [g a _] (get-current-page g a))
   "logseq.Editor.getCurrentBlock" (fn [g a _] (get-current-block g a))
   "logseq.Editor.getSelectedBlocks" (fn [g a _] (get-selected-blocks g a))
   "logseq.App.getCurrentGraph" (fn [g a _] (get-current-graph g a))})

(defn answer
  "The answer to one call: the method's JS value, or {error} for a method Logseq does not know
  or a call it refuses."
  [graph method args spelling]
  (if-let [f (get methods method)]
    (try
      (f graph args spelling)
      (catch :default e
        (if (api-error? e) #js {"error" (ex-message e)} (throw e))))
    #js {"error" (str "MethodNotExist: " method)}))
